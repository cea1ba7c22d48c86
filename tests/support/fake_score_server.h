// fake_score_server.h -- a loopback score server for tests: records requests, sends canned replies.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Listens on 127.0.0.1 at an ephemeral port and serves one connection at a time on its own
// thread. Each connection: read the request (until its length field is satisfied, the client
// closes or a second passes), record its bytes, then answer as the current behaviour says.
//
//   FakeScoreServer server;
//   server.SetReply({6, 0, 0, 0, 42, 0});
//   SetScoreServerEndpoint("127.0.0.1", server.Port());
//   ExchangeWithScoreServer();
//   server.Requests()  // -> one vector of the bytes the client sent
class FakeScoreServer {
 public:
  enum class Behaviour {
    kReply,         // send the reply chunks, then close
    kCloseAtOnce,   // close without a byte
    kHoldSilent,    // send nothing and keep the connection open until the client closes
  };

  FakeScoreServer();
  ~FakeScoreServer();
  FakeScoreServer(const FakeScoreServer&) = delete;
  FakeScoreServer& operator=(const FakeScoreServer&) = delete;

  std::uint16_t Port() const { return port_; }

  // The reply every following connection gets, sent in one piece; sets Behaviour::kReply.
  void SetReply(std::vector<std::uint8_t> bytes);
  // The same reply cut into chunks sent `gap` apart, to show a split reply is put together.
  void SetReplyChunks(std::vector<std::vector<std::uint8_t>> chunks,
                      std::chrono::milliseconds gap = std::chrono::milliseconds(20));
  void SetBehaviour(Behaviour behaviour);

  // Every request received so far, in order, as the bytes that arrived.
  std::vector<std::vector<std::uint8_t>> Requests() const;
  // Connections accepted so far (a connection may carry no request).
  int ConnectionCount() const;
  // Waits until `count` connections have been served completely (closed by either side).
  bool WaitForServed(int count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  void Serve();
  void ServeConnection(int fd);

  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable served_;
  Behaviour behaviour_ = Behaviour::kCloseAtOnce;
  std::vector<std::vector<std::uint8_t>> chunks_;
  std::chrono::milliseconds gap_{0};
  std::vector<std::vector<std::uint8_t>> requests_;
  int connections_ = 0;
  int servedCount_ = 0;
};

// A loopback port bound once for the whole process but never listening: a connection to it is
// refused at once, and nobody else is handed the port meanwhile.
std::uint16_t RefusingLoopbackPort();
