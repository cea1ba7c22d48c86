// score_report.h -- what the game and the HUD share with the score client: the report, the
// player id, the server's number and time, and the calls that fill them.
#pragma once

#include <cstdint>

extern std::uint16_t g_userId;       // 0 until the settings file or the server gives one
extern std::int16_t g_clearedStage;  // 0 in the fresh-start report
extern std::uint16_t g_clearTime;    // 0..60000, capped by the caller
extern std::int16_t g_nextStage;
extern std::int16_t g_requestKind;   // 0 hello, 1 result; set right before every exchange
extern std::int16_t g_serverNumber;  // from the last accepted kind-1 reply
extern std::uint16_t g_serverTime;   // from the last accepted kind-1 reply

// Program start: g_userId from "TOVA.INI" in the current directory (0 when missing).
void ReadSettings();

// One whole synchronous exchange of the kind g_requestKind says, within the bound; returns when
// it is over, successful or not. Never shows anything; state is unchanged on any failure. Runs
// the steps of score_exchange.h, waiting in the transport between them; a host that cannot
// block takes those steps itself, a poll a frame.
void ExchangeWithScoreServer();
