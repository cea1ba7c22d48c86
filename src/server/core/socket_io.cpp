// socket_io.cpp -- every socket call of the score server: listening, accepting, reading, writing, limits.
#include "server/core/socket_io.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Takes the server from a host:port text to a listening socket and moves bytes over the
// connections accepted there. ParseListenAddress splits the text for OpenListener, and LocalPort
// then tells which port the kernel chose when 0 was asked for. Accepted sockets are non-blocking,
// so AcceptClient, ReadSome and WriteSome retry only interrupted calls and hand EAGAIN back to the
// caller. No state is kept between calls.
bool ParseListenAddress(const std::string& text, std::string* host, std::uint16_t* port) {
  std::size_t colon;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find(']');
    // A port must follow the bracket directly: "[::1]:6370" has its bracket at 4, the colon at 5
    // and the digits from 6.
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return false;
    }
    *host = text.substr(1, close - 1);
    colon = close + 1;
  } else {
    // The last colon splits, so an unbracketed "::1:80" gives host "::1" and port 80.
    colon = text.rfind(':');
    if (colon == std::string::npos) {
      return false;
    }
    *host = text.substr(0, colon);
  }
  const std::string digits = text.substr(colon + 1);
  // The digit test refuses the signs and spaces strtol would accept, and five digits cannot
  // overflow it. On false *host may already be overwritten.
  if (host->empty() || digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const long value = std::strtol(digits.c_str(), nullptr, 10);
  if (value > 65535) {
    return false;
  }
  *port = static_cast<std::uint16_t>(value);
  return true;
}

std::string FormatListenAddress(const std::string& host, std::uint16_t port) {
  const bool bracketed = host.find(':') != std::string::npos;
  return (bracketed ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

int OpenListener(const std::string& host, std::uint16_t port, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  char service[8];
  std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), service, &hints, &found);
  if (rc != 0) {
    *error = std::string("cannot resolve ") + host + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  // The first address that listens wins, even if the name has several. *error may keep an earlier
  // address's failure, so judge success by the returned descriptor.
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      *error = std::string("socket: ") + std::strerror(errno);
      continue;
    }
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
      *error = std::string("cannot listen on ") + host + ":" + service + ": " + std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

std::uint16_t LocalPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  }
  return 0;
}

int AcceptClient(int listener, sockaddr_storage* peer) {
  for (;;) {
    // accept4 overwrites the length, so each retry sets it again.
    socklen_t length = sizeof(sockaddr_storage);
    const int fd = accept4(listener, reinterpret_cast<sockaddr*>(peer), peer != nullptr ? &length : nullptr,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0 || errno != EINTR) {
      return fd;
    }
  }
}

ssize_t ReadSome(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) {
      return n;
    }
  }
}

ssize_t WriteSome(int fd, const void* buffer, std::size_t size) {
  for (;;) {
    // May send fewer bytes than asked; the rest is left to the caller.
    const ssize_t n = send(fd, buffer, size, MSG_NOSIGNAL);
    if (n >= 0 || errno != EINTR) {
      return n;
    }
  }
}

long RaiseOpenFileLimit(long wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return -1;
  }
  rlim_t target = static_cast<rlim_t>(wanted);
  if (limit.rlim_max != RLIM_INFINITY && target > limit.rlim_max) {
    target = limit.rlim_max;
  }
  // Only ever raises: a soft limit already above wanted stays. With wanted 10000, soft 1024 and
  // hard 4096, the target is 4096.
  if (target > limit.rlim_cur) {
    limit.rlim_cur = target;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      // limit already holds the refused target, so the limit really in force is read back.
      getrlimit(RLIMIT_NOFILE, &limit);
    }
  }
  return static_cast<long>(limit.rlim_cur);
}
