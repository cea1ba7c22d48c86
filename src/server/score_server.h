// score_server.h -- the score server's event loop: connections, deadlines, batches, replies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/score_protocol.h"
#include "server/score_store.h"

// A game sends its request right after connecting; a connection still open after this is closed.
inline constexpr int kConnectionDeadlineMs = 3000;
// Above this many open connections the server stops accepting until some close.
inline constexpr int kMaxConnections = 4096;

struct ServerConfig {
  std::string host = "127.0.0.1";
  std::uint16_t port = 6370;
  int maxConnections = kMaxConnections;
  int deadlineMs = kConnectionDeadlineMs;
};

class CScoreServer {
 public:
  explicit CScoreServer(CScoreStore* store);
  ~CScoreServer();
  CScoreServer(const CScoreServer&) = delete;
  CScoreServer& operator=(const CScoreServer&) = delete;

  // Binds the listening socket; call once before Run. Fills *error on failure.
  bool Listen(const ServerConfig& config, std::string* error);
  std::uint16_t BoundPort() const { return port_; }

  // Serves on the calling thread until Stop. Every reply leaves only after the store made its
  // batch durable, so stopping loses nothing that was acknowledged. False on a fatal error.
  bool Run();

  // Safe from any thread and from a signal handler.
  void Stop();

 private:
  enum class State : std::uint8_t { Free, Reading, Queued, Writing };

  struct Connection {
    int fd = -1;
    State state = State::Free;
    std::uint8_t inCount = 0;
    std::uint8_t outCount = 0;
    std::uint8_t outSent = 0;
    // One byte beyond the longest request, so that bytes past a request are seen.
    std::uint8_t in[kLongestRequest + 1] = {};
    std::uint8_t out[kLongestReply] = {};
    std::int64_t deadline = 0;
    int older = -1;  // the deadline list: connections in the order they were accepted
    int newer = -1;
  };

  void AcceptWaiting(std::int64_t now);
  void ReadRequest(int slot);
  void AnswerQueued();
  void WriteReply(int slot);
  void Close(int slot);
  void CloseExpired(std::int64_t now);
  void SetListening(bool on);
  int TimeoutMs(std::int64_t now) const;

  CScoreStore* store_;
  ServerConfig config_;
  int listener_ = -1;
  int epoll_ = -1;
  int wake_ = -1;  // eventfd that Stop writes to
  std::uint16_t port_ = 0;
  bool listening_ = false;
  std::int64_t resumeAcceptAt_ = 0;  // after running out of descriptors

  std::vector<Connection> connections_;
  std::vector<int> freeSlots_;
  int oldest_ = -1;
  int newest_ = -1;
  int open_ = 0;

  // The batch being gathered: requests complete in this round of events, answered together.
  std::vector<int> queuedSlots_;
  std::vector<ScoreRequest> queuedRequests_;
  std::vector<ScoreAnswer> answers_;
};
