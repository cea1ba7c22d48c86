// score_report.h -- what the game and the HUD share with the score client: the report, the
// player id, the server's number and time, and the calls that fill them.
#pragma once

#include <cstdint>

extern std::uint16_t g_userId;       // 0 until the settings file or the server gives one
extern std::int16_t g_clearedStage;  // 0 in the fresh-start report
extern std::uint16_t g_clearTime;    // 0..60000, capped by the caller
extern std::int16_t g_nextStage;
extern std::int16_t g_requestKind;   // 0 hello, 1 result, 2 proof; set right before every exchange
extern std::int16_t g_serverNumber;  // from the last accepted kind-1 reply
extern std::uint16_t g_serverTime;   // from the last accepted kind-1 reply
// From the last accepted kind-2 reply: 1 when the server's replay proved the clear, else 0.
extern std::int16_t g_proofVerdict;

// Program start: g_userId from "TOVA.INI" in the current directory (0 when missing).
void ReadSettings();

// One whole synchronous exchange of the kind g_requestKind says, within the bound; returns when
// it is over, successful or not. Never shows anything; state is unchanged on any failure. Runs
// the steps of score_exchange.h, waiting in the transport between them; a host that cannot
// block takes those steps itself, a poll a frame.
void ExchangeWithScoreServer();

// What the game does once an exchange it asked for is over, whatever came of it (a clear's pop
// follows its report); null for nothing.
using ScoreExchangeOver = void (*)();

// How the game's exchanges wait for the server.
enum class ScoreWaiting {
  kInCall,       // the native loop: each exchange runs to its end where the game asks for it
  kAcrossSteps,  // a loop that may not block (a browser): the frame goes on drawing meanwhile
};

// Called by the message loop's step around its frame (kAcrossSteps inside a step that may not
// block); kInCall otherwise, and for whoever runs frames without the loop (tests, the solver).
void SetScoreWaiting(ScoreWaiting waiting);

// Called by the game for each exchange, g_requestKind and the report's fields set. kInCall:
// ExchangeWithScoreServer, then over. kAcrossSteps: the request is taken as it stands and goes
// out once those asked for before it are over; StepScoreReports moves it on and runs over when
// it is over. So the server hears the same requests in the same order either way, and the reply
// changes the same state (score_exchange.h), only later. With kMaxQueuedScoreReports waiting
// already, the report is lost as a failed exchange is, and over runs at once.
void ReportToScoreServer(ScoreExchangeOver over);
inline constexpr int kMaxQueuedScoreReports = 8;

// Called by the game after a clear's report: its proof (length bytes, as the recorder wrote
// them) goes to the server as a kind-2 request, taken as the report is (the bytes are copied
// when it has to wait), after the reports asked for before it. A server that knows no proofs
// closes without a reply: the exchange fails and nothing changes.
void ReportProofToScoreServer(const std::uint8_t* proof, int length, ScoreExchangeOver over);

// Called by a loop step that may not block, before its frame: polls the exchange under way
// without waiting; once it is over, finishes it (its reply applied), runs its over and starts
// the next one waiting. Nothing to do when none is asked for.
void StepScoreReports();

// Whether an exchange asked for across steps is under way or waiting.
bool ScoreReportsPending();

// Called at the end of the program and by tests: the exchange under way is finished with what
// has arrived, the waiting ones are dropped, and no over runs.
void DropScoreReports();
