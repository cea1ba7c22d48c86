// win32/score_lookup.cpp -- looking up the score host on a helper thread, in steps held to the
// exchange bound: the POSIX lookup's rules, with a Win32 thread and event in place of pthreads
// and an eventfd.
#include "net/win32/score_lookup.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "net/score_deadline.h"

namespace {

// With an earlier answer in hand a fresh lookup gets the bound but this much, which is left
// for connecting to the earlier answer when the resolver is slow.
constexpr int kConnectReserveMs = 400;

// Shared with the lookup thread, which is never waited for when the game ends (a resolver may
// never answer): everything it touches lives in static storage that exit does not tear down,
// and its event is never closed. A slim reader/writer lock, since MinGW's std::mutex has a
// destructor of its own.
struct LookupShared {
  SRWLOCK lock = SRWLOCK_INIT;
  bool running = false;
  char runningHost[kScoreHostCapacity] = {};
  char answerHost[kScoreHostCapacity] = {};
  ScoreAddresses answer = {};
  HANDLE wake = nullptr;  // set by every lookup that ends
};
static_assert(std::is_trivially_destructible_v<LookupShared>,
              "a detached lookup may still use it after exit");

LookupShared s_lookup;

class Hold {
 public:
  explicit Hold(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~Hold() { ReleaseSRWLockExclusive(&lock_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  SRWLOCK& lock_;
};

DWORD WINAPI RunLookup(void*) {
  char host[kScoreHostCapacity];
  {
    Hold hold(s_lookup.lock);
    std::memcpy(host, s_lookup.runningHost, sizeof host);
  }
  ScoreAddresses answer = {};
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 0), &data) == 0) {
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) == 0) {
      for (addrinfo* each = found; each != nullptr && answer.count < kMaxScoreAddresses;
           each = each->ai_next) {
        if (each->ai_family != AF_INET || each->ai_addrlen < sizeof(sockaddr_in)) continue;
        answer.list[answer.count++] = reinterpret_cast<const sockaddr_in*>(each->ai_addr)->sin_addr;
      }
      freeaddrinfo(found);
    }
    WSACleanup();
  }
  HANDLE wake = nullptr;
  {
    Hold hold(s_lookup.lock);
    // A name that fails to resolve now keeps its last good answer.
    if (answer.count > 0) {
      std::memcpy(s_lookup.answerHost, host, sizeof host);
      s_lookup.answer = answer;
    }
    s_lookup.running = false;
    wake = s_lookup.wake;
  }
  if (wake != nullptr) SetEvent(wake);
  return 0;
}

// With the lock held: sends a detached thread to look host up. False when none could start.
bool StartLookup(const char* host) {
  if (s_lookup.wake == nullptr) s_lookup.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::strcpy(s_lookup.runningHost, host);
  HANDLE thread = CreateThread(nullptr, 0, RunLookup, nullptr, 0, nullptr);
  if (thread != nullptr) CloseHandle(thread);
  s_lookup.running = thread != nullptr;
  return s_lookup.running;
}

bool HasAnswerFor(const char* host) {
  return s_lookup.answer.count > 0 && std::strcmp(s_lookup.answerHost, host) == 0;
}

ScoreLookupStep TakeAnswer(const char* host, ScoreAddresses& out) {
  Hold hold(s_lookup.lock);
  if (!HasAnswerFor(host)) return ScoreLookupStep::kNotFound;
  out = s_lookup.answer;
  return ScoreLookupStep::kFound;
}

}  // namespace

ScoreLookupStep StepScoreLookup(const char* host, ScoreLookup& lookup, ScoreAddresses& out) {
  out.count = 0;
  if (inet_pton(AF_INET, host, &out.list[0]) == 1) {
    out.count = 1;
    return ScoreLookupStep::kFound;
  }
  if (std::strlen(host) >= kScoreHostCapacity) return ScoreLookupStep::kNotFound;

  bool over = false;
  HANDLE wake = nullptr;
  bool haveAnswer = false;
  {
    Hold hold(s_lookup.lock);
    if (!s_lookup.running) {
      if (lookup.mine || !StartLookup(host)) {
        over = true;
      } else {
        lookup.mine = lookup.started = true;
      }
    } else if (!lookup.mine && std::strcmp(s_lookup.runningHost, host) == 0) {
      lookup.mine = true;
    }
    wake = s_lookup.wake;
    haveAnswer = HasAnswerFor(host);
  }
  if (over) return TakeAnswer(host, out);
  int waitMs = ScoreTimeLeftMs();
  if (haveAnswer) waitMs = lookup.started ? std::max(0, waitMs - kConnectReserveMs) : 0;
  if (waitMs == 0) return TakeAnswer(host, out);
  lookup.wake = wake;
  lookup.waitMs = waitMs;
  return ScoreLookupStep::kPending;
}

void WaitForScoreLookup(const ScoreLookup& lookup, int waitMs) {
  const int limit = std::max(0, std::min(waitMs, lookup.waitMs));
  if (lookup.wake == nullptr) {
    Sleep(static_cast<DWORD>(std::min(limit, 10)));
    return;
  }
  WaitForSingleObject(lookup.wake, static_cast<DWORD>(limit));
}

bool IsScoreLookupRunning() {
  Hold hold(s_lookup.lock);
  return s_lookup.running;
}
