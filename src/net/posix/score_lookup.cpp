// score_lookup.cpp -- looking up the score host on a helper thread, in steps held to the exchange
// bound.
#include "net/posix/score_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "net/score_deadline.h"

namespace {

// With an earlier answer in hand a fresh lookup gets the bound but this much, which is left
// for connecting to the earlier answer when the resolver is slow.
constexpr int kConnectReserveMs = 400;
// Without an eventfd to wake on, the waiter looks again this often.
constexpr int kFallbackWaitStepMs = 10;

// Shared with the lookup thread. A lookup stuck on a resolver that never answers is not waited
// for when the game ends: its thread is detached and may outlive main(), so everything it
// touches lives in static storage that exit never tears down (trivially destructible) and its
// eventfd is never closed.
struct LookupShared {
  std::mutex lock;
  bool running = false;  // a lookup thread is out
  char runningHost[kScoreHostCapacity] = {};
  char answerHost[kScoreHostCapacity] = {};  // the name the kept answer belongs to
  ScoreAddresses answer = {};                // the last good answer (count 0: none yet)
  int wakeFd = -1;                           // written by every lookup that ends
};
static_assert(std::is_trivially_destructible_v<LookupShared>,
              "a detached lookup may still use it after exit");

LookupShared s_lookup;

void* RunLookup(void*) {
  char host[kScoreHostCapacity];
  {
    std::lock_guard<std::mutex> hold(s_lookup.lock);
    std::memcpy(host, s_lookup.runningHost, sizeof host);
  }
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  ScoreAddresses answer = {};
  if (::getaddrinfo(host, nullptr, &hints, &found) == 0) {
    for (addrinfo* each = found; each != nullptr && answer.count < kMaxScoreAddresses;
         each = each->ai_next) {
      if (each->ai_family != AF_INET || each->ai_addrlen < sizeof(sockaddr_in)) continue;
      answer.list[answer.count++] = reinterpret_cast<const sockaddr_in*>(each->ai_addr)->sin_addr;
    }
    ::freeaddrinfo(found);
  }
  int wakeFd = -1;
  {
    std::lock_guard<std::mutex> hold(s_lookup.lock);
    // A name that fails to resolve now keeps its last good answer: a resolver that is down for
    // a while should not cost the player the reports it could still deliver.
    if (answer.count > 0) {
      std::memcpy(s_lookup.answerHost, host, sizeof host);
      s_lookup.answer = answer;
    }
    s_lookup.running = false;
    wakeFd = s_lookup.wakeFd;
  }
  if (wakeFd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wakeFd, &one, sizeof one);
  }
  return nullptr;
}

// With the lock held: sends a detached thread to look host up. False when none could start.
bool StartLookup(const char* host) {
  if (s_lookup.wakeFd < 0) s_lookup.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  std::strcpy(s_lookup.runningHost, host);
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = ::pthread_create(&thread, &attributes, RunLookup, nullptr) == 0;
  ::pthread_attr_destroy(&attributes);
  s_lookup.running = started;
  return started;
}

bool HasAnswerFor(const char* host) {
  return s_lookup.answer.count > 0 && std::strcmp(s_lookup.answerHost, host) == 0;
}

// Sleeps until a lookup ends or waitMs pass.
void WaitForLookupEnd(int wakeFd, int waitMs) {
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

// The answer kept for host, if any, once the exchange waits no longer.
ScoreLookupStep TakeAnswer(const char* host, ScoreAddresses& out) {
  std::lock_guard<std::mutex> hold(s_lookup.lock);
  if (!HasAnswerFor(host)) return ScoreLookupStep::kNotFound;
  out = s_lookup.answer;
  return ScoreLookupStep::kFound;
}

}  // namespace

ScoreLookupStep StepScoreLookup(const char* host, ScoreLookup& lookup, ScoreAddresses& out) {
  out.count = 0;
  if (::inet_pton(AF_INET, host, &out.list[0]) == 1) {
    out.count = 1;
    return ScoreLookupStep::kFound;
  }
  if (std::strlen(host) >= kScoreHostCapacity) return ScoreLookupStep::kNotFound;

  bool over = false;  // no lookup is out for this exchange any more: take what is kept
  int wakeFd = -1;
  bool haveAnswer = false;
  {
    std::lock_guard<std::mutex> hold(s_lookup.lock);
    if (!s_lookup.running) {
      if (lookup.mine || !StartLookup(host)) {
        over = true;
      } else {
        lookup.mine = lookup.started = true;
      }
    } else if (!lookup.mine && std::strcmp(s_lookup.runningHost, host) == 0) {
      lookup.mine = true;  // sent by an earlier exchange and still waiting for its resolver
    }
    wakeFd = s_lookup.wakeFd;
    haveAnswer = HasAnswerFor(host);
  }
  if (over) return TakeAnswer(host, out);
  int waitMs = ScoreTimeLeftMs();
  if (haveAnswer) {
    // An earlier answer is in hand: a lookup that earlier exchanges already waited for is
    // not waited for again, and a fresh one only while the connect can still fit.
    waitMs = lookup.started ? std::max(0, waitMs - kConnectReserveMs) : 0;
  }
  if (waitMs == 0) return TakeAnswer(host, out);
  lookup.wakeFd = wakeFd;
  lookup.waitMs = waitMs;
  return ScoreLookupStep::kPending;
}

void WaitForScoreLookup(const ScoreLookup& lookup, int waitMs) {
  WaitForLookupEnd(lookup.wakeFd, std::min(waitMs, lookup.waitMs));
}

bool IsScoreLookupRunning() {
  std::lock_guard<std::mutex> hold(s_lookup.lock);
  return s_lookup.running;
}
