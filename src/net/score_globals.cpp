// score_globals.cpp -- the score service's shared state.
#include "net/score_report.h"
#include "net/score_socket.h"

// Storage for the report the game fills in, the values a reply changes, and one exchange's socket,
// address and buffer.
std::uint16_t g_userId = 0;
std::int16_t g_clearedStage = 0;
std::uint16_t g_clearTime = 0;
std::int16_t g_nextStage = 0;
std::int16_t g_requestKind = 0;
std::int16_t g_serverNumber = 0;
std::uint16_t g_serverTime = 0;
int g_socket = -1;
sockaddr_in g_serverAddr = {};
std::uint8_t g_netBuffer[kNetBufferSize] = {};
