// score_transport_steps.cpp -- the score transport on every host with sockets: one exchange as a
// run of steps (look the host up, connect to each address in turn, send, receive), each taken as
// far as it goes without waiting, and the wait the step under way needs. The socket is the host's
// own (posix/ or win32/score_socket.cpp), behind the calls of score_socket.h.
#include "net/score_transport.h"

#include <algorithm>
#include <cstring>

#include "net/score_deadline.h"
#include "net/score_lookup.h"
#include "net/score_reply.h"
#include "net/score_socket.h"

namespace {

enum class Phase { kIdle, kLookup, kConnect, kConnecting, kSend, kReceive, kOver };

// The exchange under way. Static and fixed in size: an exchange runs inside a frame, which
// allocates nothing.
struct Transport {
  Phase phase = Phase::kIdle;
  ScoreExchangeStep outcome = ScoreExchangeStep::kFailed;  // once kOver
  char host[kScoreHostCapacity] = {};
  ScoreLookup lookup;
  ScoreAddresses addresses = {};
  int nextAddress = 0;
  std::uint8_t request[kLongestScoreRequest] = {};
  std::size_t requestSize = 0;
  std::size_t sent = 0;
  std::uint8_t reply[kNetBufferSize] = {};
  std::size_t got = 0;
};

Transport s_transport;

ScoreExchangeStep EndTransport(ScoreExchangeStep outcome) {
  s_transport.phase = Phase::kOver;
  s_transport.outcome = outcome;
  return outcome;
}

// No server to talk to: the socket goes at once, as nothing can come through it.
ScoreExchangeStep FailBeforeConnecting() {
  CloseScoreSocket();
  return EndTransport(ScoreExchangeStep::kFailed);
}

// Takes the steps in order until one has to wait or the exchange is over.
ScoreExchangeStep Advance() {
  Transport& t = s_transport;
  for (;;) {
    switch (t.phase) {
      case Phase::kIdle:
        return ScoreExchangeStep::kFailed;
      case Phase::kOver:
        return t.outcome;
      case Phase::kLookup:
        switch (StepScoreLookup(t.host, t.lookup, t.addresses)) {
          case ScoreLookupStep::kPending:
            return ScoreExchangeStep::kPending;
          case ScoreLookupStep::kNotFound:
            return FailBeforeConnecting();
          case ScoreLookupStep::kFound:
            t.nextAddress = 0;
            t.phase = Phase::kConnect;
            break;
        }
        break;
      case Phase::kConnect:
        // The addresses in the resolver's order; the first that takes the connection ends it.
        if (t.nextAddress >= t.addresses.count || ScoreTimeLeftMs() == 0) {
          return FailBeforeConnecting();
        }
        // A socket whose connect has failed cannot try again: each further address gets a new one.
        if (t.nextAddress > 0) {
          CloseScoreSocket();
          if (!OpenScoreSocket()) return EndTransport(ScoreExchangeStep::kFailed);
        }
        g_serverAddr.sin_addr.s_addr = t.addresses.list[t.nextAddress++];
        switch (StartScoreConnect()) {
          case ScoreSocketStep::kReady:
            t.phase = Phase::kSend;
            break;
          case ScoreSocketStep::kWouldBlock:
            t.phase = Phase::kConnecting;
            break;
          case ScoreSocketStep::kFailed:
            break;  // on to the next address
        }
        break;
      case Phase::kConnecting:
        switch (CheckScoreConnect()) {
          case ScoreSocketStep::kWouldBlock:
            return ScoreExchangeStep::kPending;
          case ScoreSocketStep::kReady:
            t.phase = Phase::kSend;
            break;
          case ScoreSocketStep::kFailed:
            t.phase = Phase::kConnect;
            break;
        }
        break;
      case Phase::kSend:
        // A send that fails still leaves the receive its chance: the server may have answered.
        if (SendOnScoreSocket(t.request, t.requestSize, &t.sent) == ScoreSocketStep::kWouldBlock) {
          return ScoreExchangeStep::kPending;
        }
        t.phase = Phase::kReceive;
        break;
      case Phase::kReceive:
        switch (ReceiveOnScoreSocket(t.reply, &t.got)) {
          case ScoreSocketStep::kWouldBlock:
            return ScoreExchangeStep::kPending;
          case ScoreSocketStep::kReady:
            return EndTransport(ScoreExchangeStep::kDone);
          case ScoreSocketStep::kFailed:
            return EndTransport(ScoreExchangeStep::kFailed);
        }
        break;
    }
  }
}

}  // namespace

void BeginScoreTransport(const char* host, std::uint16_t port, const std::uint8_t* request,
                         std::size_t size) {
  CloseScoreSocket();
  Transport& t = s_transport;
  t.phase = Phase::kLookup;
  t.lookup = ScoreLookup{};
  t.addresses.count = 0;
  t.nextAddress = 0;
  t.requestSize = request != nullptr ? std::min(size, sizeof t.request) : 0;
  if (t.requestSize > 0) std::memcpy(t.request, request, t.requestSize);
  t.sent = 0;
  std::memset(t.reply, 0, sizeof t.reply);
  t.got = 0;

  // The socket comes before the lookup: a host that cannot make one is told so at once.
  if (!OpenScoreSocket()) {
    EndTransport(ScoreExchangeStep::kFailed);
    return;
  }
  std::memset(&g_serverAddr, 0, sizeof g_serverAddr);
  g_serverAddr.sin_family = AF_INET;
  g_serverAddr.sin_port = htons(port);
  const std::size_t length = std::strlen(host);
  if (length >= sizeof t.host) {
    FailBeforeConnecting();
    return;
  }
  std::memcpy(t.host, host, length + 1);
  Advance();
}

ScoreExchangeStep PollScoreTransport() { return Advance(); }

void WaitForScoreTransport(int waitMs) {
  switch (s_transport.phase) {
    case Phase::kLookup:
      WaitForScoreLookup(s_transport.lookup, waitMs);
      break;
    case Phase::kConnecting:
    case Phase::kSend:
      WaitForScoreSocket(POLLOUT, waitMs);
      break;
    case Phase::kReceive:
      WaitForScoreSocket(POLLIN, waitMs);
      break;
    case Phase::kIdle:
    case Phase::kConnect:
    case Phase::kOver:
      break;  // nothing to wait for: the next poll moves on or says it is over
  }
}

std::size_t FinishScoreTransport(std::uint8_t* reply, std::size_t capacity) {
  const std::size_t count = reply != nullptr ? std::min(s_transport.got, capacity) : 0;
  if (count > 0) std::memcpy(reply, s_transport.reply, count);
  CloseScoreSocket();
  s_transport.phase = Phase::kIdle;
  s_transport.got = 0;
  return count;
}
