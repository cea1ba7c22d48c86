// score_exchange.cpp -- one whole exchange with the score server: connect, request, reply, close.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "net/player_settings.h"
#include "net/score_deadline.h"
#include "net/score_reply.h"
#include "net/score_report.h"
#include "net/score_socket.h"

namespace {

// Fields go on the wire least significant byte first, whatever the host's order.
void PutField(int index, std::uint16_t value) {
  g_netBuffer[index * 2] = static_cast<std::uint8_t>(value & 0xFF);
  g_netBuffer[index * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
}

// MSG_NOSIGNAL: a server that has gone must not raise SIGPIPE and end the game.
void SendNetBuffer(std::size_t size) {
  if (g_socket < 0) return;
  std::size_t sent = 0;
  while (sent < size) {
    ssize_t put = ::send(g_socket, g_netBuffer + sent, size - sent, MSG_NOSIGNAL);
    if (put > 0) {
      sent += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitForScoreSocket(g_socket, POLLOUT)) return;
    } else {
      return;
    }
  }
}

void SendHelloRequest() {
  PutField(0, 8);
  PutField(1, 0);
  PutField(2, g_userId);
  PutField(3, 0xFFFF);
  SendNetBuffer(8);
}

// Reads until the reply's length field is satisfied, the server closes or the bound runs out.
std::size_t ReceiveIntoNetBuffer() {
  std::size_t got = 0;
  if (g_socket < 0) return 0;
  while (!IsScoreReplyComplete(g_netBuffer, got)) {
    ssize_t read = ::recv(g_socket, g_netBuffer + got, sizeof g_netBuffer - got, 0);
    if (read > 0) {
      got += static_cast<std::size_t>(read);
    } else if (read == 0) {
      break;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitForScoreSocket(g_socket, POLLIN)) break;
    } else {
      break;
    }
  }
  return got;
}

}  // namespace

void SendResultRequest() {
  PutField(0, 14);
  PutField(1, 1);
  PutField(2, g_userId);
  PutField(3, static_cast<std::uint16_t>(g_clearedStage));
  PutField(4, g_clearTime);
  PutField(5, static_cast<std::uint16_t>(g_nextStage));
  PutField(6, 0xFFFF);
  SendNetBuffer(14);
}

void ReceiveScoreReply() {
  std::memset(g_netBuffer, 0, sizeof g_netBuffer);
  std::size_t got = ReceiveIntoNetBuffer();
  ScoreReply reply = ParseScoreReply(g_netBuffer, got);
  switch (reply.action) {
    case ScoreReplyAction::kSetUserId:
      g_userId = reply.userId;
      StorePlayerId(reply.userId);  // a file that cannot be written keeps the old id
      break;
    case ScoreReplyAction::kSetResult:
      g_serverNumber = reply.serverNumber;
      g_serverTime = reply.serverTime;
      break;
    case ScoreReplyAction::kIgnore:
    case ScoreReplyAction::kDrop:
      break;
  }
}

void ExchangeWithScoreServer() {
  ConnectScoreServer();
  if (g_requestKind == 0) {
    SendHelloRequest();
  } else if (g_requestKind == 1) {
    SendResultRequest();
  }
  ReceiveScoreReply();
  CloseScoreSocket();
}
