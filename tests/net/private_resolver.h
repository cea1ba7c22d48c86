// private_resolver.h -- a private network and mount namespace whose name server is the test's,
// and what the lookup tests share in it.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

// Moves the process, once, into its own network and mount namespaces (as root, or as the owner
// of a new user namespace where the system allows one): loopback up, host names going to DNS
// only, and the only name server 127.0.0.1:53 with a 3 s timeout and one attempt. Must be
// called before any thread starts. Empty when done, else why it cannot be done here.
std::string EnterPrivateResolverNamespace();

// EnterPrivateResolverNamespace, done at the first call only (before any test starts a thread);
// every later call gives the same answer.
std::string PrivateResolverUnavailable();

// The exchange bound is 1 s; this leaves room for a busy machine but not for a second bound.
inline constexpr std::chrono::milliseconds kExchangeLimit{1600};

// A lookup left waiting for its name server would hold up the next test's; it ends with the
// name server's 3 s timeout. Fails the test if one is still out after 10 s.
void WaitForScoreLookupsToEnd();

// The name server on 127.0.0.1:53 inside that namespace. Silent: takes every query and never
// answers (the port is open, so no refusal comes back either). Answering: after the given
// delay, answers every query with 127.0.0.1, or that no such name exists.
class LoopbackNameServer {
 public:
  enum class Reply { Address, NoSuchName };
  explicit LoopbackNameServer(std::optional<std::chrono::milliseconds> answerAfter,
                              Reply reply = Reply::Address);
  ~LoopbackNameServer();
  LoopbackNameServer(const LoopbackNameServer&) = delete;
  LoopbackNameServer& operator=(const LoopbackNameServer&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Queries seen so far (a silent server counts those waiting in its socket).
  int Queries();

 private:
  void Answer();

  int fd_ = -1;
  std::optional<std::chrono::milliseconds> answerAfter_;
  Reply reply_;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::thread thread_;
};
