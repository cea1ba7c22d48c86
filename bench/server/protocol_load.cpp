// protocol_load.cpp -- benchmark helper: many game clients at once against a score server on loopback.
#include "protocol_load.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

// Drives many short exchanges against a server on loopback from one thread and collects their
// latencies. DriveLoad gives each client a slot, asks the request function for the bytes, and
// moves the slot from connecting to sending to reading as epoll reports it ready. A finished slot
// starts the next request at once, until total have begun. Latencies come from the monotonic
// clock, so a change of the wall clock cannot disturb them.
std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void PutWords(std::uint8_t* out, std::initializer_list<int> words) {
  for (int w : words) {
    *out++ = static_cast<std::uint8_t>(w & 0xFF);
    *out++ = static_cast<std::uint8_t>((w >> 8) & 0xFF);
  }
}

// The first word is the length, seven words of two bytes. For n = 300 the player is 1 + 300 % 256
// = 45 and the stage 1 + 300 % 13 = 2.
int ClearRequest(std::int64_t n, std::uint8_t* out) {
  const int stage = 1 + static_cast<int>(n % 13);
  PutWords(out, {14, 1, 1 + static_cast<int>(n % kPlayers), stage, static_cast<int>(n % 60000), stage + 1, -1});
  return 14;
}

int HelloRequest(std::int64_t, std::uint8_t* out) {
  PutWords(out, {8, 0, 0, -1});
  return 8;
}

LoadResult DriveLoad(std::uint16_t port, int clients, std::int64_t total, int (*request)(std::int64_t, std::uint8_t*)) {
  struct Slot {
    int fd = -1;
    std::int64_t started = 0;
    int length = 0;
    int got = 0;
    std::uint8_t out[16];
    std::uint8_t in[16];
  };
  LoadResult result;
  result.latencyNs.reserve(static_cast<std::size_t>(total));
  std::vector<Slot> slots(static_cast<std::size_t>(clients));
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::int64_t begun = 0;
  // Resetting the slot clears the byte count of the previous exchange. The clock starts before the
  // socket is made, so latency includes connecting.
  auto begin = [&](int index) {
    Slot& s = slots[static_cast<std::size_t>(index)];
    s = Slot{};
    s.length = request(begun++, s.out);
    s.started = NowNs();
    s.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connect(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    epoll_event event{};
    event.events = EPOLLOUT;
    event.data.u32 = static_cast<std::uint32_t>(index);
    epoll_ctl(epoll, EPOLL_CTL_ADD, s.fd, &event);
  };
  std::int64_t done = 0;
  // Only answered exchanges leave a latency; a close without a reply counts as failed.
  auto finish = [&](int index, bool answered) {
    Slot& s = slots[static_cast<std::size_t>(index)];
    close(s.fd);
    s.fd = -1;
    if (answered) {
      ++result.answered;
      result.latencyNs.push_back(NowNs() - s.started);
    } else {
      ++result.failed;
    }
    ++done;
    if (begun < total) begin(index);
  };
  const std::int64_t start = NowNs();
  for (int i = 0; i < clients && begun < total; ++i) begin(i);
  epoll_event events[512];
  while (done < total) {
    const int ready = epoll_wait(epoll, events, 512, 5000);
    // Five seconds without any event end the run early, so answered and failed may then add up to
    // less than total.
    if (ready <= 0) break;
    for (int e = 0; e < ready; ++e) {
      const int index = static_cast<int>(events[e].data.u32);
      Slot& s = slots[static_cast<std::size_t>(index)];
      if (s.fd < 0) continue;
      if (events[e].events & EPOLLOUT) {
        if (send(s.fd, s.out, static_cast<std::size_t>(s.length), MSG_NOSIGNAL) != s.length) {
          finish(index, false);
          continue;
        }
        // From here only input matters; left on EPOLLOUT, the writable socket would trigger a
        // second send.
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = static_cast<std::uint32_t>(index);
        epoll_ctl(epoll, EPOLL_CTL_MOD, s.fd, &event);
      } else {
        const ssize_t n = recv(s.fd, s.in + s.got, sizeof s.in - static_cast<std::size_t>(s.got), 0);
        if (n > 0) {
          s.got += static_cast<int>(n);
          // Replies may come in pieces, so the bytes are gathered until their number equals the
          // length in the first byte.
          if (s.got >= 2 && s.got == s.in[0]) finish(index, true);
        } else if (n == 0 || errno != EAGAIN) {
          finish(index, false);
        }
      }
    }
  }
  result.seconds = static_cast<double>(NowNs() - start) / 1e9;
  for (Slot& s : slots) {
    if (s.fd >= 0) close(s.fd);
  }
  close(epoll);
  return result;
}

