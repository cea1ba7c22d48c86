// score_socket.cpp -- the score client's TCP socket on POSIX: open, connect, send and receive,
// each a step that never waits, and the one wait poll(2) does between them.
#include "net/score_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "net/score_reply.h"

int g_socket = -1;
sockaddr_in g_serverAddr = {};

bool OpenScoreSocket() {
  g_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (g_socket < 0) {
    std::printf("socket : %d\n", errno);
    std::fflush(stdout);
    return false;
  }
  return true;
}

void CloseScoreSocket() {
  if (g_socket >= 0) ::close(g_socket);
  g_socket = -1;
}

ScoreSocketStep StartScoreConnect() {
  if (::connect(g_socket, reinterpret_cast<const sockaddr*>(&g_serverAddr),
                sizeof g_serverAddr) == 0) {
    return ScoreSocketStep::kReady;
  }
  // Interrupted, the connect goes on by itself, as one in progress does.
  if (errno == EINPROGRESS || errno == EINTR) return ScoreSocketStep::kWouldBlock;
  return ScoreSocketStep::kFailed;
}

ScoreSocketStep CheckScoreConnect() {
  pollfd entry = {g_socket, POLLOUT, 0};
  int ready = ::poll(&entry, 1, 0);
  if (ready == 0 || (ready < 0 && errno == EINTR)) return ScoreSocketStep::kWouldBlock;
  if (ready < 0) return ScoreSocketStep::kFailed;
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(g_socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
    return ScoreSocketStep::kFailed;
  }
  return error == 0 ? ScoreSocketStep::kReady : ScoreSocketStep::kFailed;
}

// MSG_NOSIGNAL: a server that has gone must not raise SIGPIPE and end the game.
ScoreSocketStep SendOnScoreSocket(const std::uint8_t* bytes, std::size_t size, std::size_t* sent) {
  if (g_socket < 0) return ScoreSocketStep::kFailed;
  while (*sent < size) {
    ssize_t put = ::send(g_socket, bytes + *sent, size - *sent, MSG_NOSIGNAL);
    if (put > 0) {
      *sent += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return ScoreSocketStep::kWouldBlock;
    } else {
      return ScoreSocketStep::kFailed;
    }
  }
  return ScoreSocketStep::kReady;
}

ScoreSocketStep ReceiveOnScoreSocket(std::uint8_t* bytes, std::size_t* got) {
  if (g_socket < 0) return ScoreSocketStep::kFailed;
  while (!IsScoreReplyComplete(bytes, *got)) {
    ssize_t read = ::recv(g_socket, bytes + *got, kNetBufferSize - *got, 0);
    if (read > 0) {
      *got += static_cast<std::size_t>(read);
    } else if (read == 0) {
      return ScoreSocketStep::kReady;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return ScoreSocketStep::kWouldBlock;
    } else {
      return ScoreSocketStep::kFailed;
    }
  }
  return ScoreSocketStep::kReady;
}

// An interrupted wait just ends early: the caller polls and waits again on the bound's rest.
void WaitForScoreSocket(short events, int waitMs) {
  if (g_socket < 0) return;
  pollfd entry = {g_socket, events, 0};
  ::poll(&entry, 1, waitMs > 0 ? waitMs : 0);
}
