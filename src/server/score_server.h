// score_server.h -- the score server's event loop: connections, deadlines, batches, replies.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/address_limits.h"
#include "server/score_protocol.h"
#include "server/score_store.h"

// A game sends its request right after connecting; a connection still open after this is closed.
inline constexpr int kConnectionDeadlineMs = 3000;
// A connection that has sent nothing after this is no game: closed early, so idle ones cannot
// hold the places of players. Long enough for a retransmitted first segment on a short path.
inline constexpr int kSilentDeadlineMs = 250;
// Above this many open connections the server stops accepting until some close.
inline constexpr int kMaxConnections = 4096;

struct ServerConfig {
  std::string host = "127.0.0.1";
  std::uint16_t port = 6370;
  int maxConnections = kMaxConnections;
  int deadlineMs = kConnectionDeadlineMs;  // for a begun request, and again for its reply
  int silentMs = kSilentDeadlineMs;         // from accept to the first byte
  int connectionsPerAddress = kDefaultConnectionsPerAddress;  // 0: no cap
  int newIdsPerMinute = kDefaultNewIdsPerMinute;              // per source address; 0: no limit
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

  // Serves on the calling thread until Stop, with the store's commits on a thread of their own.
  // Every reply leaves only after the store made its batch durable, and a stop first finishes
  // the batch being committed, so stopping loses nothing that was acknowledged. False on a fatal error.
  bool Run();

  // Safe from any thread and from a signal handler.
  void Stop();

 private:
  // Queued: the request is in a batch; the connection is left alone until that batch is durable.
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
    bool watched = false;  // in the epoll set, which a connection joins on accept
    bool listed = false;  // on a deadline list, each of which runs in the order its deadlines fall
    bool heldIdToken = false;  // its hello took a new-id token, settled once the store answered
    std::uint8_t list = 0;
    int older = -1;
    int newer = -1;
    SourceAddress source;
  };
  // Silent connections wait on one list and the rest on the other: each list's deadlines are
  // set a fixed time after they join it, so each stays in order by appending alone.
  enum : std::uint8_t { kSilentList = 0, kBusyList = 1, kListCount = 2 };
  struct DeadlineList {
    int oldest = -1;
    int newest = -1;
  };

  // Requests answered together in one commit. Sized for every connection at once, so a batch
  // never grows while serving.
  struct Batch {
    std::vector<int> slots;
    std::vector<ScoreRequest> requests;
    std::vector<ScoreAnswer> answers;
    bool durable = false;
  };

  void AcceptWaiting(std::int64_t now);
  void ReadRequest(int slot);
  void WriteReply(int slot);
  bool Arm(int slot, std::uint32_t events);
  void Close(int slot);
  void CloseExpired(std::int64_t now);
  void Link(int slot, std::uint8_t list);
  void Unlink(int slot);
  void SetListening(bool on);
  int TimeoutMs(std::int64_t now) const;

  void StartCommitter();
  void StopCommitter();
  void RunCommitter();
  void SubmitCollected();
  bool TakeCommitted();
  void WaitForCommitted();
  void FinishCommitted();
  void SendCommitted(Batch& batch);
  void SettleHello(int slot, const ScoreRequest& request, const ScoreAnswer& answer, bool durable, std::int64_t now);

  CScoreStore* store_;
  ServerConfig config_;
  int listener_ = -1;
  int epoll_ = -1;
  int wake_ = -1;       // eventfd that Stop writes to
  int committed_ = -1;  // eventfd the committer writes to when a batch is durable
  std::uint16_t port_ = 0;
  bool listening_ = false;
  std::int64_t resumeAcceptAt_ = 0;  // after running out of descriptors

  std::vector<Connection> connections_;
  std::vector<int> freeSlots_;
  DeadlineList lists_[kListCount];  // queued connections wait for their commit outside them
  int open_ = 0;
  CAddressLimits limits_;

  // One batch gathers on the loop while the other is committed: the loop keeps accepting and
  // reading during the sync instead of waiting on it.
  Batch batches_[2];
  Batch* collecting_ = &batches_[0];
  Batch* committing_ = &batches_[1];
  bool inFlight_ = false;  // the loop's view: committing_ belongs to the committer

  std::thread committer_;
  std::mutex commitMutex_;
  std::condition_variable commitWake_;
  bool commitPending_ = false;  // committing_ holds a batch the committer has not taken yet
  bool commitDone_ = false;     // the committer finished committing_
  bool committerStop_ = false;
};
