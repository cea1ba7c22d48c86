// load_driver.cpp -- loopback clients for the score server benchmarks: many at once, one in a loop, and a bare server to compare with.
#include "load_driver.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "server/core/socket_io.h"

namespace {

constexpr std::int64_t kLoadTimeLimitNs = 60'000'000'000;

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Each word takes two bytes, so out needs twice as many bytes as there are words. Negative values
// go out in two's complement: -1 becomes FF FF, while 14 becomes 0E 00.
void PutWords(std::uint8_t* out, std::initializer_list<int> words) {
  for (int w : words) {
    *out++ = static_cast<std::uint8_t>(w & 0xFF);
    *out++ = static_cast<std::uint8_t>((w >> 8) & 0xFF);
  }
}

int HelloRequest(std::int64_t, std::uint8_t* out) {
  PutWords(out, {8, 0, 0, -1});
  return 8;
}

// players is a divisor and must be above zero. With 256 players, n = 300 gives player 45, stage 2,
// then 300 and 3; seven words make the 14 bytes.
RequestWriter StoredClearRequests(int players) {
  return [players](std::int64_t n, std::uint8_t* out) {
    const int stage = 1 + static_cast<int>(n % 13);
    PutWords(out, {14, 1, 1 + static_cast<int>(n % players), stage, static_cast<int>(n % 60000), stage + 1, -1});
    return 14;
  };
}

LoadResult DriveLoad(std::uint16_t port, int clients, std::int64_t total, const RequestWriter& request,
                     bool timeCloses) {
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
  const sockaddr_in address = LoopbackAddress(port);
  std::int64_t begun = 0;
  // Refills a slot with the next request. The connect does not block, so its outcome arrives as
  // EPOLLOUT, and the event carries the slot's index because the descriptor changes with every
  // exchange.
  auto begin = [&](int index) {
    Slot& s = slots[static_cast<std::size_t>(index)];
    s = Slot{};
    s.length = request(begun++, s.out);
    s.started = NowNs();
    s.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connect(s.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    epoll_event event{};
    event.events = EPOLLOUT;
    event.data.u32 = static_cast<std::uint32_t>(index);
    epoll_ctl(epoll, EPOLL_CTL_ADD, s.fd, &event);
  };
  const std::int64_t start = NowNs();
  std::int64_t done = 0;
  enum class End { Reply, Closed, Failed };
  // Closing the descriptor also takes it out of epoll. The latency is noted before the slot is
  // refilled, since begin resets started.
  auto finish = [&](int index, End end) {
    Slot& s = slots[static_cast<std::size_t>(index)];
    close(s.fd);
    s.fd = -1;
    if (end == End::Reply || (end == End::Closed && timeCloses)) {
      result.latencyNs.push_back(NowNs() - s.started);
    }
    if (end == End::Reply) {
      ++result.answered;
    } else if (end == End::Closed) {
      ++result.closedWithoutReply;
    } else {
      ++result.failed;
    }
    ++done;
    if (begun < total && NowNs() - start < kLoadTimeLimitNs) begin(index);
  };
  for (int i = 0; i < clients && begun < total; ++i) begin(i);
  epoll_event events[512];
  // Compared with begun, not total: if the time limit stops a run of 1000 after 600 were begun,
  // the loop ends at 600 done.
  while (done < begun) {
    // A slow server may leave every client waiting for seconds; the time limit still ends the run.
    const int ready = epoll_wait(epoll, events, 512, 30000);
    if (ready <= 0) break;
    for (int e = 0; e < ready; ++e) {
      const int index = static_cast<int>(events[e].data.u32);
      Slot& s = slots[static_cast<std::size_t>(index)];
      if (s.fd < 0) continue;
      if (events[e].events & EPOLLOUT) {
        if (send(s.fd, s.out, static_cast<std::size_t>(s.length), MSG_NOSIGNAL) != s.length) {
          finish(index, End::Failed);
          continue;
        }
        // Without the switch to EPOLLIN the socket, still writable, would wake the loop again and
        // the request would be sent twice.
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = static_cast<std::uint32_t>(index);
        epoll_ctl(epoll, EPOLL_CTL_MOD, s.fd, &event);
      } else {
        const ssize_t n = recv(s.fd, s.in + s.got, sizeof s.in - static_cast<std::size_t>(s.got), 0);
        if (n > 0) {
          s.got += static_cast<int>(n);
          // A 10-byte reply starts with 0A 00, so it is whole when got reaches 10; until then the
          // slot keeps waiting.
          if (s.got >= 2 && s.got == s.in[0]) finish(index, End::Reply);
        } else if (n == 0 && s.got == 0) {
          finish(index, End::Closed);
        } else if (n == 0 || errno != EAGAIN) {
          // A close partway through a reply is a failure, unlike one before any byte; EAGAIN only
          // means nothing to read yet.
          finish(index, End::Failed);
        }
      }
    }
  }
  result.seconds = static_cast<double>(NowNs() - start) / 1e9;
  // Slots are still open here only when the wait timed out or failed.
  for (Slot& s : slots) {
    if (s.fd >= 0) {
      close(s.fd);
      ++result.failed;
    }
  }
  close(epoll);
  return result;
}

std::int64_t TimedExchange(std::uint16_t port, const std::uint8_t* request, int length, int timeoutMs) {
  const std::int64_t started = NowNs();
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const sockaddr_in address = LoopbackAddress(port);
  std::int64_t latency = -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, request, static_cast<std::size_t>(length), MSG_NOSIGNAL) == length) {
    std::uint8_t in[16];
    int got = 0;
    const std::int64_t until = started + static_cast<std::int64_t>(timeoutMs) * 1000000;
    while (NowNs() < until) {
      pollfd p{fd, POLLIN, 0};
      // The millisecond added after rounding down keeps a remainder of 0.4 ms from becoming a zero
      // timeout, which would spin.
      if (poll(&p, 1, static_cast<int>((until - NowNs()) / 1000000) + 1) <= 0) break;
      const ssize_t n = recv(fd, in + got, sizeof in - static_cast<std::size_t>(got), 0);
      if (n <= 0) break;
      got += static_cast<int>(n);
      if (got >= 2 && got == in[0]) {
        latency = NowNs() - started;
        break;
      }
    }
  }
  close(fd);
  return latency;
}

double PercentileUs(std::vector<std::int64_t>& latencyNs, double p) {
  if (latencyNs.empty()) return 0.0;
  std::sort(latencyNs.begin(), latencyNs.end());
  // For 300 latencies and p = 0.99, 296.01 is cut to index 296, the 297th smallest.
  const auto at = static_cast<std::size_t>(p * static_cast<double>(latencyNs.size() - 1));
  return static_cast<double>(latencyNs[at]) / 1000.0;
}

void ReportLoad(benchmark::State& state, LoadResult& load) {
  state.counters["exchanges_per_s"] = static_cast<double>(load.answered) / load.seconds;
  state.counters["p50_us"] = PercentileUs(load.latencyNs, 0.50);
  state.counters["p99_us"] = PercentileUs(load.latencyNs, 0.99);
  // Closes without a reply count here even when timeCloses put their latencies into the
  // percentiles above.
  state.counters["unanswered"] = static_cast<double>(load.failed + load.closedWithoutReply);
}

CBareLoop::CBareLoop() {
  std::string error;
  listener_ = OpenListener("127.0.0.1", 0, &error);
  if (listener_ < 0) {
    std::fprintf(stderr, "bare loop: %s\n", error.c_str());
    return;
  }
  port_ = LocalPort(listener_);
  thread_ = std::thread([this] {
    std::uint8_t reply[10];
    PutWords(reply, {10, 1, 0, 1, 0});
    while (!stop_.load()) {
      pollfd p{listener_, POLLIN, 0};
      // Waits 50 ms at most, so the stop flag is noticed even when no client comes.
      if (poll(&p, 1, 50) <= 0) continue;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::uint8_t request[16];
      int got = 0;
      while (got < 2 || got < request[0]) {
        const ssize_t n = read(fd, request + got, sizeof request - static_cast<std::size_t>(got));
        if (n <= 0) break;
        got += static_cast<int>(n);
      }
      if (got >= 2 && got == request[0] && send(fd, reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply) {
        std::fputs("bare loop: short write\n", stderr);
      }
      close(fd);
    }
  });
}

CBareLoop::~CBareLoop() {
  stop_.store(true);
  // Joined before the listener is closed, because the thread still polls and accepts on it.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}
