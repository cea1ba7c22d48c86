// fake_score_server.cpp -- the loopback score server's accept loop and canned answers.
#include "support/fake_score_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Runs a small TCP server on a loopback port, which answers clients with prepared bytes, stays
// silent or closes on them. The constructor starts one thread that takes connections in turn,
// reads a request, records it and acts on the behaviour set at that moment. Replies, requests and
// counters are shared with the test's thread under mutex_. A wake pipe written by the destructor
// ends the thread's waits for sockets. Apart from the server, a helper hands out a port that
// refuses connections.
[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::abort();
}

// Waits for fd to be readable, or for the wake pipe (shutdown); false on shutdown or time out.
bool WaitReadable(int fd, int wakeFd, int timeoutMs) {
  pollfd entries[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  for (;;) {
    int ready = ::poll(entries, 2, timeoutMs);
    // A signal restarts the wait with the full time out.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // Checked before fd, so shutdown wins even when data is waiting.
    if (entries[1].revents != 0) return false;
    return true;
  }
}

}  // namespace

FakeScoreServer::FakeScoreServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) Fail("fake score server: socket");
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Fail("bind");
  if (::listen(listenFd_, 16) != 0) Fail("listen");
  socklen_t size = sizeof addr;
  if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) Fail("getsockname");
  port_ = ntohs(addr.sin_port);
  if (::pipe2(wakePipe_, O_CLOEXEC) != 0) Fail("pipe2");
  // Started last, because Serve uses the listening socket and the wake pipe at once.
  thread_ = std::thread([this] { Serve(); });
}

FakeScoreServer::~FakeScoreServer() {
  char byte = 0;
  // The byte is never read, so the pipe stays readable: one write ends the wait in ServeConnection
  // and then the one in Serve.
  while (::write(wakePipe_[1], &byte, 1) < 0 && errno == EINTR) {
  }
  // Joined before the closes, so the thread never polls a descriptor that is already closed.
  thread_.join();
  ::close(listenFd_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

void FakeScoreServer::SetReply(std::vector<std::uint8_t> bytes) {
  SetReplyChunks({std::move(bytes)}, std::chrono::milliseconds(0));
}

// Also switches back to kReply, so a different behaviour has to be set after the reply, not
// before.
void FakeScoreServer::SetReplyChunks(std::vector<std::vector<std::uint8_t>> chunks,
                                     std::chrono::milliseconds gap) {
  std::lock_guard lock(mutex_);
  chunks_ = std::move(chunks);
  gap_ = gap;
  behaviour_ = Behaviour::kReply;
}

void FakeScoreServer::SetBehaviour(Behaviour behaviour) {
  std::lock_guard lock(mutex_);
  behaviour_ = behaviour;
}

std::vector<std::vector<std::uint8_t>> FakeScoreServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Counts a connection on acceptance, before its request is read, so it can run ahead of the served
// count.
int FakeScoreServer::ConnectionCount() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

// The count runs from the server's start, not from this call, so it returns at once if enough
// connections were already served.
bool FakeScoreServer::WaitForServed(int count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return served_.wait_for(lock, limit, [&] { return servedCount_ >= count; });
}

void FakeScoreServer::Serve() {
  for (;;) {
    if (!WaitReadable(listenFd_, wakePipe_[0], -1)) return;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard lock(mutex_);
      ++connections_;
    }
    ServeConnection(fd);
    ::close(fd);
    {
      // Raised after the close, so a test woken by WaitForServed knows the server's end of the
      // connection is gone.
      std::lock_guard lock(mutex_);
      ++servedCount_;
    }
    served_.notify_all();
  }
}

void FakeScoreServer::ServeConnection(int fd) {
  std::vector<std::uint8_t> request;
  std::uint8_t buffer[256];
  bool clientClosed = false;
  for (;;) {
    // The first two bytes give the length of the whole request, themselves included, low byte
    // first: 0x2C 0x01 means 44 + 256 = 300 bytes.
    if (request.size() >= 2 && request.size() >= static_cast<std::size_t>(request[0] | (request[1] << 8))) {
      break;
    }
    // The limit is one second for each wait, not for the whole request. A request cut short is
    // still recorded and answered.
    if (!WaitReadable(fd, wakePipe_[0], 1000)) break;
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      clientClosed = true;
      break;
    }
    request.insert(request.end(), buffer, buffer + got);
  }

  Behaviour behaviour;
  std::vector<std::vector<std::uint8_t>> chunks;
  std::chrono::milliseconds gap;
  {
    std::lock_guard lock(mutex_);
    // A client that sent nothing leaves no entry, so there may be fewer requests than connections.
    if (!request.empty()) requests_.push_back(request);
    behaviour = behaviour_;
    // Copied so that the sends and pauses below run without the lock; a reply set meanwhile
    // applies to the next connection.
    chunks = chunks_;
    gap = gap_;
  }

  switch (behaviour) {
    case Behaviour::kCloseAtOnce:
      return;
    case Behaviour::kHoldSilent:
      // Until the client gives up and closes (recv reads 0) or the server shuts down.
      while (!clientClosed && WaitReadable(fd, wakePipe_[0], -1)) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EINTR)) break;
      }
      return;
    case Behaviour::kReply:
      for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (i > 0 && gap.count() > 0) std::this_thread::sleep_for(gap);
        const auto& chunk = chunks[i];
        std::size_t sent = 0;
        while (sent < chunk.size()) {
          // May take only part of the chunk, hence the loop. MSG_NOSIGNAL turns a closed client
          // into an error instead of a SIGPIPE that would end the process.
          ssize_t put = ::send(fd, chunk.data() + sent, chunk.size() - sent, MSG_NOSIGNAL);
          if (put < 0 && errno == EINTR) continue;
          if (put <= 0) return;
          sent += static_cast<std::size_t>(put);
        }
      }
      return;
  }
}

// A socket bound to a loopback port but never listening: connections to it are refused at
// once, and holding it keeps the port from being handed to anyone else.
std::uint16_t RefusingLoopbackPort() {
  // Set up once, on the first call, so later calls return the same port and open no further
  // socket.
  static std::uint16_t port = [] {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
      std::perror("socket");
      return std::uint16_t{1};
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::perror("bind");
      close(fd);
      return std::uint16_t{1};
    }
    return ntohs(address.sin_port);
  }();
  return port;
}
