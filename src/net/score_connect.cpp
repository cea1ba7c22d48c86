// score_connect.cpp -- finding the score server and opening the exchange's TCP connection.
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "net/score_client.h"
#include "net/score_deadline.h"
#include "net/score_endpoint.h"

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

  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(s_host.c_str(), nullptr, &hints, &found) != 0) {
    CloseScoreSocket();
    return;
  }

  bool connected = false;
  bool fresh = true;
  for (addrinfo* each = found; each != nullptr && !connected; each = each->ai_next) {
    if (each->ai_family != AF_INET || each->ai_addrlen < sizeof(sockaddr_in)) continue;
    if (ScoreTimeLeftMs() == 0) break;
    // A socket whose connect has failed cannot try again: each further address gets a new one.
    if (!fresh) {
      CloseScoreSocket();
      if (!OpenScoreSocket()) break;
    }
    fresh = false;
    g_serverAddr.sin_addr = reinterpret_cast<const sockaddr_in*>(each->ai_addr)->sin_addr;
    connected = ConnectToServerAddr();
  }
  ::freeaddrinfo(found);
  if (!connected) CloseScoreSocket();
}
