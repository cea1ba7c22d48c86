// score_reports.cpp -- the game's exchanges run in its call or, where the loop may not block, one
// after another across the loop's steps.
#include <cstring>

#include "net/score_exchange.h"
#include "net/score_report.h"

namespace {

struct QueuedReport {
  ScoreRequest request;
  ScoreExchangeOver over = nullptr;
};

ScoreWaiting s_waiting = ScoreWaiting::kInCall;
// A ring of the reports asked for across steps; the one at s_first is under way when s_running.
QueuedReport s_queue[kMaxQueuedScoreReports];
// A queued proof's bytes, beside its report: the game's record is written again by the next clear.
std::uint8_t s_proofs[kMaxQueuedScoreReports][kLongestScoreRequest];
int s_first = 0;
int s_count = 0;
bool s_running = false;

void BeginFirst() {
  BeginScoreExchange(s_queue[s_first].request);
  s_running = true;
}

}  // namespace

void SetScoreWaiting(ScoreWaiting waiting) { s_waiting = waiting; }

namespace {

void Report(const ScoreRequest& request, ScoreExchangeOver over) {
  if (s_waiting == ScoreWaiting::kInCall) {
    ExchangeWithScoreServer(request);
    if (over != nullptr) over();
    return;
  }
  if (s_count == kMaxQueuedScoreReports) {
    if (over != nullptr) over();
    return;
  }
  const int at = (s_first + s_count) % kMaxQueuedScoreReports;
  s_queue[at] = QueuedReport{request, over};
  if (request.proof != nullptr) {
    std::memcpy(s_proofs[at], request.proof, static_cast<std::size_t>(request.proofLength));
    s_queue[at].request.proof = s_proofs[at];
  }
  ++s_count;
  // Out at once when nothing is ahead of it: the request leaves in the frame that asked for it.
  if (!s_running) BeginFirst();
}

}  // namespace

void ReportToScoreServer(ScoreExchangeOver over) { Report(CurrentScoreRequest(), over); }

void ReportProofToScoreServer(const std::uint8_t* proof, int length, ScoreExchangeOver over) {
  if (proof == nullptr || length <= 0 || length > kLongestScoreRequest) {
    if (over != nullptr) over();
    return;
  }
  ScoreRequest request;
  request.kind = kProofRequestKind;
  request.proof = proof;
  request.proofLength = length;
  Report(request, over);
}

void StepScoreReports() {
  if (!s_running || PollScoreExchange() == ScoreExchangeStep::kPending) return;
  FinishScoreExchange();
  s_running = false;
  const ScoreExchangeOver over = s_queue[s_first].over;
  s_first = (s_first + 1) % kMaxQueuedScoreReports;
  --s_count;
  if (s_count > 0) BeginFirst();
  if (over != nullptr) over();
}

bool ScoreReportsPending() { return s_count > 0; }

void DropScoreReports() {
  if (s_running) FinishScoreExchange();
  s_running = false;
  s_first = 0;
  s_count = 0;
}
