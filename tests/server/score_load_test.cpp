// score_load_test.cpp -- a thousand games talking to one server at once, every one answered.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "server/core/socket_io.h"
#include "server_process.h"

namespace {

constexpr int kClients = 1000;
// The clock starts once every socket has been created, and it bounds the event loop, so a server
// that stops answering ends in failed expectations and not in a hang.
constexpr auto kWholeRunLimit = std::chrono::seconds(30);

// One connection's progress; its index in the clients vector travels in the epoll event's data,
// which is how an event finds its way back here.
struct Client {
  int fd = -1;
  bool connected = false;
  std::vector<std::uint8_t> request;
  std::size_t sent = 0;
  std::vector<std::uint8_t> reply;
  bool closed = false;
};

TEST(ScoreLoadTest, HoldsAThousandConnectionsAndAnswersEveryOne) {
  // The client ends of all the connections live in this process, on top of the descriptors it
  // already has open, hence the margin over kClients.
  ASSERT_GE(RaiseOpenFileLimit(kClients + 256), kClients + 64) << "cannot open enough descriptors";
  ScratchDir dir;
  ServerProcess server;
  std::string why;
  // Every connection is held silent until all are open, which takes longer than a game's silence.
  std::vector<std::string> options = kNoAddressLimits;
  options.insert(options.end(), {"--silent-ms", "30000"});
  ASSERT_TRUE(server.Start("sqlite:" + dir.path() + "/scores.db", dir.path() + "/server.log", &why, options)) << why;

  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  ASSERT_GE(epoll, 0);
  std::vector<Client> clients(kClients);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Every connection is open before any request goes out, so all of them are held at once.
  for (int i = 0; i < kClients; ++i) {
    Client& c = clients[i];
    // Even clients send an 8-byte hello, odd ones a 14-byte clear whose stage wraps within 1 to
    // 14: i = 1 gives stage 2, time 1, next 3, while i = 13 gives stage 14 and next 1.
    c.request = i % 2 == 0 ? Words({8, 0, 0, -1}) : Words({14, 1, 0, 1 + i % 14, i, i % 14 == 13 ? 1 : 2 + i % 14, -1});
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(c.fd, 0) << i;
    const int rc = connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // A non-blocking connect may still be under way here; its outcome is read through SO_ERROR
    // once epoll reports the socket writable.
    ASSERT_TRUE(rc == 0 || errno == EINPROGRESS) << i << ": " << errno;
    epoll_event event{};
    event.events = EPOLLOUT;
    event.data.u32 = static_cast<std::uint32_t>(i);
    ASSERT_EQ(epoll_ctl(epoll, EPOLL_CTL_ADD, c.fd, &event), 0);
  }
  int connected = 0;
  int finished = 0;
  const auto until = std::chrono::steady_clock::now() + kWholeRunLimit;
  epoll_event events[256];
  while (finished < kClients && std::chrono::steady_clock::now() < until) {
    const int ready = epoll_wait(epoll, events, 256, 100);
    for (int e = 0; e < ready; ++e) {
      Client& c = clients[events[e].data.u32];
      if (!c.connected) {
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
          ADD_FAILURE() << "connect failed: " << error;
          c.closed = true;
          ++finished;
          epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
          continue;
        }
        c.connected = true;
        // The last connection to complete re-arms every open client, itself included, so no
        // request leaves earlier.
        if (++connected == kClients) {
          // All held: now every client sends its request.
          for (Client& each : clients) {
            if (each.closed) continue;
            epoll_event event{};
            event.events = EPOLLIN | EPOLLOUT;
            event.data.u32 = static_cast<std::uint32_t>(&each - clients.data());
            epoll_ctl(epoll, EPOLL_CTL_MOD, each.fd, &event);
          }
        } else {
          epoll_event event{};
          // An idle connected socket is writable all the time, and level-triggered epoll would
          // report it on every wait; an empty mask keeps it quiet until the requests go out.
          event.events = 0;
          event.data.u32 = events[e].data.u32;
          epoll_ctl(epoll, EPOLL_CTL_MOD, c.fd, &event);
        }
        continue;
      }
      if ((events[e].events & EPOLLOUT) && c.sent < c.request.size()) {
        // A short send leaves the rest for the next EPOLLOUT, which stays armed until the whole
        // request is out.
        const ssize_t n = send(c.fd, c.request.data() + c.sent, c.request.size() - c.sent, MSG_NOSIGNAL);
        if (n > 0) c.sent += static_cast<std::size_t>(n);
        if (c.sent == c.request.size()) {
          epoll_event event{};
          event.events = EPOLLIN;
          event.data.u32 = events[e].data.u32;
          epoll_ctl(epoll, EPOLL_CTL_MOD, c.fd, &event);
        }
      }
      if (events[e].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        std::uint8_t buffer[64];
        const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
          // A reply may arrive in pieces; whatever is still unread is reported again by the next
          // wait.
          c.reply.insert(c.reply.end(), buffer, buffer + n);
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
          // A client finishes when the server ends the connection, not when its reply is complete.
          c.closed = true;
          ++finished;
          epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
        }
      }
    }
  }
  EXPECT_EQ(connected, kClients);
  int answered = 0;
  for (const Client& c : clients) {
    // A hello is answered with 6 bytes, a clear with 10, and the reply's first byte repeats that
    // length; the size check before it keeps an empty reply from being indexed.
    const std::size_t expected = c.request.size() == 8 ? 6 : 10;
    if (c.closed && c.reply.size() == expected && c.reply[0] == expected) ++answered;
    close(c.fd);
  }
  close(epoll);
  EXPECT_EQ(answered, kClients);
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
