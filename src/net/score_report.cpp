// score_report.cpp -- the report, the player id and the server's answer, shared with the game.
#include "net/score_report.h"

std::uint16_t g_userId = 0;
std::int16_t g_clearedStage = 0;
std::uint16_t g_clearTime = 0;
std::int16_t g_nextStage = 0;
std::int16_t g_requestKind = 0;
std::int16_t g_serverNumber = 0;
std::uint16_t g_serverTime = 0;
std::int16_t g_proofVerdict = 0;
