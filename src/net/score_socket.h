// score_socket.h -- the score client's socket, server address and network buffer, and the
// exchange's steps that use them; for the score client and its tests, not for the game.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "net/score_reply.h"

extern int g_socket;  // the socket of the exchange under way, -1 otherwise
extern sockaddr_in g_serverAddr;
extern std::uint8_t g_netBuffer[kNetBufferSize];

// The exchange's steps.
void ConnectScoreServer();
void SendResultRequest();
void ReceiveScoreReply();
// Closes g_socket if open and leaves it at -1.
void CloseScoreSocket();
