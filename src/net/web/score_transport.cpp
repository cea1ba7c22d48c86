// web/score_transport.cpp -- the score exchange in a browser: the request's bytes POSTed to the
// page's own server (/api/exchange), its answer's bytes taken as the reply.
#include "net/score_transport.h"

#include <emscripten.h>

// A page cannot open TCP, so the host and port the native game connects to stay unused: the
// server that served the page answers for it. One request at a time, kept by the page.
// clang-format off
EM_JS(void, StartExchangePost, (const std::uint8_t* request, int size), {
  const old = Module.quolvaExchange;
  if (old && old.xhr) old.xhr.abort();
  const exchange = { xhr: new XMLHttpRequest(), state: 0, reply: null };
  Module.quolvaExchange = exchange;
  try {
    exchange.xhr.open("POST", "/api/exchange", true);
    exchange.xhr.responseType = "arraybuffer";
    exchange.xhr.setRequestHeader("Content-Type", "application/octet-stream");
    exchange.xhr.onload = () => {
      // 200 carries the reply; 204 is the server sending nothing, as the TCP side may.
      if (exchange.xhr.status === 200 || exchange.xhr.status === 204) {
        exchange.reply = new Uint8Array(exchange.xhr.response || new ArrayBuffer(0));
        exchange.state = 1;
      } else {
        exchange.state = 2;
      }
    };
    exchange.xhr.onerror = () => { exchange.state = 2; };
    exchange.xhr.onabort = () => { exchange.state = 2; };
    exchange.xhr.send(HEAPU8.slice(request, request + size));
  } catch (error) {
    exchange.state = 2;
  }
});

EM_JS(int, ReadExchangeState, (), {
  const exchange = Module.quolvaExchange;
  return exchange ? exchange.state : 2;
});

EM_JS(int, TakeExchangeReply, (std::uint8_t* reply, int capacity), {
  const exchange = Module.quolvaExchange;
  Module.quolvaExchange = null;
  if (!exchange) return 0;
  if (exchange.state === 0) exchange.xhr.abort();
  if (exchange.state !== 1 || !exchange.reply) return 0;
  const count = Math.min(exchange.reply.length, capacity);
  HEAPU8.set(exchange.reply.subarray(0, count), reply);
  return count;
});
// clang-format on

void BeginScoreTransport(const char* /*host*/, std::uint16_t /*port*/, const std::uint8_t* request,
                         std::size_t size) {
  StartExchangePost(request, static_cast<int>(size));
}

ScoreExchangeStep PollScoreTransport() {
  switch (ReadExchangeState()) {
    case 0:
      return ScoreExchangeStep::kPending;
    case 1:
      return ScoreExchangeStep::kDone;
    default:
      return ScoreExchangeStep::kFailed;
  }
}

// The page never blocks: ExchangeWithScoreServer is not used here.
void WaitForScoreTransport(int /*waitMs*/) {}

// As a single receive into the buffer would: a longer answer is cut at its size, and its length
// field then no longer matches.
std::size_t FinishScoreTransport(std::uint8_t* reply, std::size_t capacity) {
  if (reply == nullptr) capacity = 0;
  return static_cast<std::size_t>(TakeExchangeReply(reply, static_cast<int>(capacity)));
}
