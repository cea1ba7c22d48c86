// http_client.cpp -- test helper: plain HTTP/1.1 exchanges with a server on loopback.
#include "http_client.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "server_process.h"

namespace {

// Sends request bytes over a new loopback connection and gathers the answer until it is complete
// by its own Content-Length, the server closes or the wait runs out. What arrived is then cut at
// the first blank line into headers and body, and the status is read from its fixed place. The GET
// helper only builds a request and takes the same path.
constexpr int kGetWaitMs = 5000;

// True once the headers and as many body bytes as Content-Length says have arrived.
bool ResponseComplete(const std::string& received) {
  const std::size_t end = received.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  // The leading line break ties the match to the start of a header line, and a match past the
  // blank line is body text. Without this header the response never counts as complete, so reading
  // goes on until the close or the timeout.
  constexpr std::string_view kLength = "\r\nContent-Length: ";
  const std::size_t at = received.find(kLength);
  if (at == std::string::npos || at > end) return false;
  return received.size() - (end + 4) >= std::strtoul(received.c_str() + at + kLength.size(), nullptr, 10);
}

}  // namespace

HttpReply HttpExchange(std::uint16_t port, std::string_view request, int waitMs) {
  HttpReply reply;
  const int fd = ConnectFrom("127.0.0.1", port);
  if (fd < 0) return reply;
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t put = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    // A failed send still goes on to the read, so a reply sent before the server closed is kept.
    if (put <= 0) break;
    sent += static_cast<std::size_t>(put);
  }
  std::string received;
  reply.closedByServer = ReceiveUntil(fd, waitMs, [&](const char* bytes, std::size_t size) {
    received.append(bytes, size);
    return ResponseComplete(received);  // a kept-alive connection would only wait out the rest
  });
  close(fd);
  const std::size_t end = received.find("\r\n\r\n");
  // With no blank line `end` is npos, so everything received lands in headers and the body stays
  // empty.
  reply.headers = received.substr(0, end);
  if (end != std::string::npos) reply.body = received.substr(end + 4);
  // "HTTP/1.1 " is 9 characters, so the code starts at offset 9; more than 12 bytes means all
  // three digits are there.
  if (received.starts_with("HTTP/1.") && received.size() > 12) reply.status = std::atoi(received.c_str() + 9);
  return reply;
}

HttpReply HttpGet(std::uint16_t port, const std::string& target, const char* method) {
  const std::string request = std::string(method) + " " + target +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  return HttpExchange(port, request, kGetWaitMs);
}
