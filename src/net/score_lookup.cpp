// score_lookup.cpp -- looking up the score host on a helper thread, in steps held to the exchange
// bound: which lookup is out, for whom, how long to wait and which answer serves. The thread, its
// wake-up, the resolver and the lock are the host's (score_lookup_host.h).
#include "net/score_lookup.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "net/score_deadline.h"
#include "net/score_lookup_host.h"

namespace {

// With an earlier answer in hand a fresh lookup gets the bound but this much, which is left
// for connecting to the earlier answer when the resolver is slow.
constexpr int kConnectReserveMs = 400;

// Shared with the lookup thread, under the host's lookup lock. A lookup stuck on a resolver that
// never answers is not waited for when the game ends: its thread is detached and may outlive
// main(), so everything it touches lives in static storage that exit never tears down.
struct LookupShared {
  bool running = false;  // a lookup thread is out
  char runningHost[kScoreHostCapacity] = {};
  char answerHost[kScoreHostCapacity] = {};  // the name the kept answer belongs to
  ScoreAddresses answer = {};                // the last good answer (count 0: none yet)
};
static_assert(std::is_trivially_destructible_v<LookupShared>,
              "a detached lookup may still use it after exit");

LookupShared s_lookup;

class HoldLookup {
 public:
  HoldLookup() { LockLookupState(); }
  ~HoldLookup() { UnlockLookupState(); }
  HoldLookup(const HoldLookup&) = delete;
  HoldLookup& operator=(const HoldLookup&) = delete;
};

void RunLookup() {
  char host[kScoreHostCapacity];
  {
    HoldLookup hold;
    std::memcpy(host, s_lookup.runningHost, sizeof host);
  }
  ScoreAddresses answer = {};
  ResolveScoreHost(host, answer);
  {
    HoldLookup hold;
    // A name that fails to resolve now keeps its last good answer: a resolver that is down for
    // a while should not cost the player the reports it could still deliver.
    if (answer.count > 0) {
      std::memcpy(s_lookup.answerHost, host, sizeof host);
      s_lookup.answer = answer;
    }
    s_lookup.running = false;
  }
  SignalLookupEnd();
}

// With the lock held: sends a detached thread to look host up. False when none could start.
bool StartLookup(const char* host) {
  std::strcpy(s_lookup.runningHost, host);
  s_lookup.running = StartDetachedLookup(RunLookup);
  return s_lookup.running;
}

bool HasAnswerFor(const char* host) {
  return s_lookup.answer.count > 0 && std::strcmp(s_lookup.answerHost, host) == 0;
}

// The answer kept for host, if any, once the exchange waits no longer.
ScoreLookupStep TakeAnswer(const char* host, ScoreAddresses& out) {
  HoldLookup hold;
  if (!HasAnswerFor(host)) return ScoreLookupStep::kNotFound;
  out = s_lookup.answer;
  return ScoreLookupStep::kFound;
}

}  // namespace

ScoreLookupStep StepScoreLookup(const char* host, ScoreLookup& lookup, ScoreAddresses& out) {
  out.count = 0;
  if (ParseScoreAddress(host, out.list[0])) {
    out.count = 1;
    return ScoreLookupStep::kFound;
  }
  if (std::strlen(host) >= kScoreHostCapacity) return ScoreLookupStep::kNotFound;

  bool over = false;  // no lookup is out for this exchange any more: take what is kept
  bool haveAnswer = false;
  {
    HoldLookup hold;
    if (!s_lookup.running) {
      if (lookup.mine || !StartLookup(host)) {
        over = true;
      } else {
        lookup.mine = lookup.started = true;
      }
    } else if (!lookup.mine && std::strcmp(s_lookup.runningHost, host) == 0) {
      lookup.mine = true;  // sent by an earlier exchange and still waiting for its resolver
    }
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
  lookup.waitMs = waitMs;
  return ScoreLookupStep::kPending;
}

void WaitForScoreLookup(const ScoreLookup& lookup, int waitMs) {
  WaitForLookupEnd(std::max(0, std::min(waitMs, lookup.waitMs)));
}

bool IsScoreLookupRunning() {
  HoldLookup hold;
  return s_lookup.running;
}
