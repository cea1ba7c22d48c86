// score_connect.cpp -- finding the score server and opening the exchange's TCP connection.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "net/score_deadline.h"
#include "net/score_endpoint.h"
#include "net/score_lookup.h"
#include "net/score_socket.h"

#ifndef QUOLVA_SCORE_HOST
#define QUOLVA_SCORE_HOST "localhost"
#endif

namespace {

std::string s_host = QUOLVA_SCORE_HOST;
std::uint16_t s_port = kScorePort;

// A non-blocking socket, so connect and receive can be held to the exchange bound.
// Prints the error the way the game always has when the socket cannot be made.
bool OpenScoreSocket() {
  g_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (g_socket < 0) {
    std::printf("socket : %d\n", errno);
    std::fflush(stdout);
    return false;
  }
  return true;
}

bool ConnectToServerAddr() {
  if (::connect(g_socket, reinterpret_cast<const sockaddr*>(&g_serverAddr),
                sizeof g_serverAddr) == 0) {
    return true;
  }
  if (errno != EINPROGRESS && errno != EINTR) return false;
  if (!WaitForScoreSocket(g_socket, POLLOUT)) return false;
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(g_socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
  return error == 0;
}

}  // namespace

void SetScoreServerEndpoint(const char* host, std::uint16_t port) {
  s_host = host != nullptr ? host : QUOLVA_SCORE_HOST;
  s_port = host != nullptr ? port : kScorePort;
}

void CloseScoreSocket() {
  if (g_socket >= 0) ::close(g_socket);
  g_socket = -1;
}

void ConnectScoreServer() {
  StartScoreDeadline();
  if (!OpenScoreSocket()) return;

  std::memset(&g_serverAddr, 0, sizeof g_serverAddr);
  g_serverAddr.sin_family = AF_INET;
  g_serverAddr.sin_port = htons(s_port);

  ScoreAddresses found;
  if (!LookUpScoreHost(s_host.c_str(), found)) {
    CloseScoreSocket();
    return;
  }

  bool connected = false;
  for (int i = 0; i < found.count && !connected; ++i) {
    if (ScoreTimeLeftMs() == 0) break;
    // A socket whose connect has failed cannot try again: each further address gets a new one.
    if (i > 0) {
      CloseScoreSocket();
      if (!OpenScoreSocket()) break;
    }
    g_serverAddr.sin_addr = found.list[i];
    connected = ConnectToServerAddr();
  }
  if (!connected) CloseScoreSocket();
}
