// win32/score_socket.cpp -- the score client's TCP socket on Winsock: open, connect, send and
// receive, each a step that never waits, and the one wait between them. The waits use select(),
// not WSAPoll(), which on older Windows never reports a connection that was refused.
#include "net/score_socket.h"

#include <cstdio>

#include "net/score_reply.h"

SOCKET g_socket = INVALID_SOCKET;
sockaddr_in g_serverAddr = {};

namespace {

// Winsock 2.0, as the game has always asked for.
constexpr WORD kWinsockVersion = MAKEWORD(2, 0);

// The start-up failures a player's console shows by name.
const char* StartupErrorName(int error) {
  switch (error) {
    case WSAEFAULT:
      return "WSAEFAULT";
    case WSAEINPROGRESS:
      return "WSAEINPROGRESS";
    case WSAEPROCLIM:
      return "WSAEPROCLIM";
    case WSASYSNOTREADY:
      return "WSASYSNOTREADY";
    case WSAVERNOTSUPPORTED:
      return "WSAVERNOTSUPPORTED";
    default:
      return nullptr;
  }
}

// Whether g_socket is ready for what events ask, within waitMs (0: just look).
int SelectScoreSocket(short events, int waitMs, bool* failed) {
  fd_set readable;
  fd_set writable;
  fd_set broken;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&broken);
  if ((events & POLLIN) != 0) FD_SET(g_socket, &readable);
  if ((events & POLLOUT) != 0) FD_SET(g_socket, &writable);
  FD_SET(g_socket, &broken);  // a refused connection shows here
  timeval wait = {waitMs / 1000, (waitMs % 1000) * 1000};
  const int ready = select(0, &readable, &writable, &broken, &wait);
  if (failed != nullptr) *failed = ready == SOCKET_ERROR || FD_ISSET(g_socket, &broken);
  return ready;
}

}  // namespace

bool OpenScoreSocket() {
  WSADATA data;
  const int startup = WSAStartup(kWinsockVersion, &data);
  if (startup != 0) {
    const char* name = StartupErrorName(startup);
    if (name != nullptr) std::printf("%s\n", name);
    std::printf("socket : %d\n", startup);
    std::fflush(stdout);
    return false;
  }
  g_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  u_long nonBlocking = 1;
  if (g_socket == INVALID_SOCKET || ioctlsocket(g_socket, FIONBIO, &nonBlocking) != 0) {
    std::printf("socket : %d\n", WSAGetLastError());
    std::fflush(stdout);
    if (g_socket != INVALID_SOCKET) closesocket(g_socket);
    g_socket = INVALID_SOCKET;
    WSACleanup();
    return false;
  }
  // No handle of the game's is inherited by a program it might start.
  SetHandleInformation(reinterpret_cast<HANDLE>(g_socket), HANDLE_FLAG_INHERIT, 0);
  return true;
}

void CloseScoreSocket() {
  if (g_socket == INVALID_SOCKET) return;
  closesocket(g_socket);
  g_socket = INVALID_SOCKET;
  WSACleanup();
}

ScoreSocketStep StartScoreConnect() {
  if (connect(g_socket, reinterpret_cast<const sockaddr*>(&g_serverAddr), sizeof g_serverAddr) == 0) {
    return ScoreSocketStep::kReady;
  }
  const int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS) return ScoreSocketStep::kWouldBlock;
  return ScoreSocketStep::kFailed;
}

ScoreSocketStep CheckScoreConnect() {
  bool failed = false;
  const int ready = SelectScoreSocket(POLLOUT, 0, &failed);
  if (failed) return ScoreSocketStep::kFailed;
  if (ready == 0) return ScoreSocketStep::kWouldBlock;
  int error = 0;
  int size = sizeof error;
  if (getsockopt(g_socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) {
    return ScoreSocketStep::kFailed;
  }
  return error == 0 ? ScoreSocketStep::kReady : ScoreSocketStep::kFailed;
}

ScoreSocketStep SendOnScoreSocket(const std::uint8_t* bytes, std::size_t size, std::size_t* sent) {
  if (g_socket == INVALID_SOCKET) return ScoreSocketStep::kFailed;
  while (*sent < size) {
    const int put = send(g_socket, reinterpret_cast<const char*>(bytes + *sent),
                         static_cast<int>(size - *sent), 0);
    if (put > 0) {
      *sent += static_cast<std::size_t>(put);
      continue;
    }
    const int error = put == SOCKET_ERROR ? WSAGetLastError() : 0;
    if (error == WSAEINTR) continue;
    if (error == WSAEWOULDBLOCK) return ScoreSocketStep::kWouldBlock;
    return ScoreSocketStep::kFailed;
  }
  return ScoreSocketStep::kReady;
}

ScoreSocketStep ReceiveOnScoreSocket(std::uint8_t* bytes, std::size_t* got) {
  if (g_socket == INVALID_SOCKET) return ScoreSocketStep::kFailed;
  while (!IsScoreReplyComplete(bytes, *got)) {
    const int read = recv(g_socket, reinterpret_cast<char*>(bytes + *got),
                          static_cast<int>(kNetBufferSize - *got), 0);
    if (read > 0) {
      *got += static_cast<std::size_t>(read);
      continue;
    }
    if (read == 0) return ScoreSocketStep::kReady;
    const int error = WSAGetLastError();
    if (error == WSAEINTR) continue;
    if (error == WSAEWOULDBLOCK) return ScoreSocketStep::kWouldBlock;
    return ScoreSocketStep::kFailed;
  }
  return ScoreSocketStep::kReady;
}

void WaitForScoreSocket(short events, int waitMs) {
  if (g_socket == INVALID_SOCKET) return;
  SelectScoreSocket(events, waitMs > 0 ? waitMs : 0, nullptr);
}
