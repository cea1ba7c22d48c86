// score_client.h -- the score server client: hello and result exchanges, player id.
#pragma once

#include <netinet/in.h>

#include <cstdint>

inline constexpr std::uint16_t kScorePort = 6370;
inline constexpr int kNetBufferSize = 100;

extern std::uint16_t g_userId;       // 0 until the settings file or the server gives one
extern std::int16_t g_clearedStage;  // 0 in the fresh-start report
extern std::uint16_t g_clearTime;    // 0..60000, capped by the caller
extern std::int16_t g_nextStage;
extern std::int16_t g_requestKind;   // 0 hello, 1 result; set right before every exchange
extern std::int16_t g_serverNumber;  // from the last accepted kind-1 reply
extern std::uint16_t g_serverTime;   // from the last accepted kind-1 reply
extern int g_socket;                 // the socket of the exchange under way, -1 otherwise
extern sockaddr_in g_serverAddr;
extern std::uint8_t g_netBuffer[kNetBufferSize];

// Program start: g_userId from "TOVA.INI" in the current directory (0 when missing).
void ReadSettings();

// One whole synchronous exchange of the kind g_requestKind says; returns when it is over,
// successful or not. Never shows anything; state is unchanged on any failure.
void ExchangeWithScoreServer();

// The exchange's steps.
void ConnectScoreServer();
void SendResultRequest();
void ReceiveScoreReply();
// Closes g_socket if open and leaves it at -1.
void CloseScoreSocket();
