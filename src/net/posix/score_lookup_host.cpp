// posix/score_lookup_host.cpp -- the lookup's host calls on POSIX: getaddrinfo on a detached
// pthread, an eventfd to wake the exchange, a mutex over the shared state.
#include "net/score_lookup_host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <type_traits>

namespace {

// Without an eventfd to wake on, the waiter looks again this often.
constexpr int kFallbackWaitStepMs = 10;

// A detached lookup may still use these after exit, which therefore must not tear them down; the
// eventfd is never closed.
std::mutex s_lock;
std::atomic<int> s_wakeFd{-1};
void (*s_body)() = nullptr;  // the lookup under way (one at a time), set under the lock
static_assert(std::is_trivially_destructible_v<std::mutex> &&
              std::is_trivially_destructible_v<std::atomic<int>>,
              "a detached lookup may still use them after exit");

void* RunBody(void*) {
  void (*body)() = nullptr;
  {
    std::lock_guard<std::mutex> hold(s_lock);
    body = s_body;
  }
  if (body != nullptr) body();
  return nullptr;
}

}  // namespace

bool ParseScoreAddress(const char* host, std::uint32_t& out) {
  in_addr address{};
  if (::inet_pton(AF_INET, host, &address) != 1) return false;
  out = address.s_addr;
  return true;
}

void ResolveScoreHost(const char* host, ScoreAddresses& out) {
  out.count = 0;
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0) return;
  for (addrinfo* each = found; each != nullptr && out.count < kMaxScoreAddresses;
       each = each->ai_next) {
    if (each->ai_family != AF_INET || each->ai_addrlen < sizeof(sockaddr_in)) continue;
    out.list[out.count++] = reinterpret_cast<const sockaddr_in*>(each->ai_addr)->sin_addr.s_addr;
  }
  ::freeaddrinfo(found);
}

bool StartDetachedLookup(void (*body)()) {
  if (s_wakeFd.load() < 0) s_wakeFd.store(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  s_body = body;
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = ::pthread_create(&thread, &attributes, RunBody, nullptr) == 0;
  ::pthread_attr_destroy(&attributes);
  return started;
}

void SignalLookupEnd() {
  const int wakeFd = s_wakeFd.load();
  if (wakeFd < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(wakeFd, &one, sizeof one);
}

void WaitForLookupEnd(int waitMs) {
  const int wakeFd = s_wakeFd.load();
  if (wakeFd < 0) {
    ::poll(nullptr, 0, std::min(waitMs, kFallbackWaitStepMs));
    return;
  }
  pollfd entry = {wakeFd, POLLIN, 0};
  if (::poll(&entry, 1, waitMs) > 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t ignored = ::read(wakeFd, &count, sizeof count);
  }
}

void LockLookupState() { s_lock.lock(); }
void UnlockLookupState() { s_lock.unlock(); }
