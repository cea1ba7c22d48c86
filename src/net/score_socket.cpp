// score_socket.cpp -- the score client's socket, server address and network buffer.
#include "net/score_socket.h"

int g_socket = -1;
sockaddr_in g_serverAddr = {};
std::uint8_t g_netBuffer[kNetBufferSize] = {};
