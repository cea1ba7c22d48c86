// http_client.h -- test helper: plain HTTP/1.1 exchanges with a server on loopback.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct HttpReply {
  int status = 0;       // 0 when no status line came back
  std::string headers;  // the status line and headers as sent
  std::string body;
  bool closedByServer = false;
};

// Sends the bytes as they are to 127.0.0.1:port (stopping early if the server closes), then reads
// until a whole response is in, the server closes or waitMs pass.
HttpReply HttpExchange(std::uint16_t port, std::string_view request, int waitMs);

// One request with Connection: close.
HttpReply HttpGet(std::uint16_t port, const std::string& target, const char* method = "GET");
