// score_server.cpp -- the score server's event loop: connections, deadlines, batches, replies.
#include "server/score_server.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "server/socket_io.h"

namespace {

// Answers one request per connection from a single epoll loop. Each round of Run accepts and reads
// what is ready, gathers complete requests in parallel queues, has the store commit them together,
// and only then writes the replies and closes. Connections live in a fixed table: the slot number
// is the epoll tag, and open entries are linked in deadline order. Listen must succeed before Run.
// The listener and wake tags sit at the top of the 64-bit range, where no slot number reaches.
constexpr std::uint64_t kListenerTag = ~std::uint64_t{0};
constexpr std::uint64_t kWakeTag = kListenerTag - 1;
constexpr int kEventsPerWait = 256;
constexpr int kAcceptsPerEvent = 128;
// Out of descriptors: try accepting again after this pause rather than spinning.
constexpr int kAcceptPauseMs = 100;

// Monotonic, so a change to the wall clock moves no deadline. 12 s and 345678901 ns give 12345.
std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

CScoreServer::CScoreServer(CScoreStore* store) : store_(store) {}

// Connections go first, because Close may put the listener back into the epoll set and needs both
// descriptors open.
CScoreServer::~CScoreServer() {
  for (std::size_t slot = 0; slot < connections_.size(); ++slot) {
    if (connections_[slot].state != State::Free) {
      Close(static_cast<int>(slot));
    }
  }
  for (int fd : {listener_, epoll_, wake_}) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

bool CScoreServer::Listen(const ServerConfig& config, std::string* error) {
  config_ = config;
  if (config_.maxConnections < 1) {
    config_.maxConnections = 1;
  }
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_ < 0 || wake_ < 0) {
    *error = std::string("epoll: ") + std::strerror(errno);
    return false;
  }
  listener_ = OpenListener(config_.host, config_.port, error);
  if (listener_ < 0) {
    return false;
  }
  port_ = LocalPort(listener_);
  epoll_event wakeEvent{};
  wakeEvent.events = EPOLLIN;
  wakeEvent.data.u64 = kWakeTag;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &wakeEvent) != 0) {
    *error = std::string("epoll_ctl: ") + std::strerror(errno);
    return false;
  }
  // Everything a connection needs is allocated here, once; serving allocates nothing.
  const auto count = static_cast<std::size_t>(config_.maxConnections);
  connections_.assign(count, Connection{});
  freeSlots_.clear();
  // Filled downwards because slots are taken from the back: with three slots this pushes 2, 1, 0,
  // and the first client gets 0.
  for (std::size_t i = count; i-- > 0;) {
    freeSlots_.push_back(static_cast<int>(i));
  }
  queuedSlots_.reserve(count);
  queuedRequests_.reserve(count);
  answers_.assign(count, ScoreAnswer{});
  SetListening(true);
  return true;
}

// The loop never reads the counter back, so wake_ stays readable: a Stop that comes after Listen
// but before Run still ends Run after one round.
void CScoreServer::Stop() {
  const std::uint64_t one = 1;
  // A full counter still wakes the loop, so the result needs no handling.
  [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);
}

// The listener leaves the epoll set while the loop will not accept. It is level-triggered, so if
// left in, a waiting client would make each epoll_wait return at once.
void CScoreServer::SetListening(bool on) {
  if (on == listening_) {
    return;
  }
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kListenerTag;
  if (epoll_ctl(epoll_, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, listener_, &event) == 0) {
    listening_ = on;
  }
}

// Milliseconds to the next deadline or the end of an accept pause. At now 4800, a deadline of 5000
// and a resume at 4900 give 200 and 100, so 100 is returned.
int CScoreServer::TimeoutMs(std::int64_t now) const {
  std::int64_t until = -1;
  if (oldest_ >= 0) {
    until = connections_[oldest_].deadline - now;
  }
  if (!listening_ && resumeAcceptAt_ != 0) {
    const std::int64_t resume = resumeAcceptAt_ - now;
    until = until < 0 ? resume : (resume < until ? resume : until);
  }
  // A negative value with something pending is a moment already past: return 0, since epoll_wait
  // takes -1 as forever.
  if (until < 0) {
    return oldest_ >= 0 || resumeAcceptAt_ != 0 ? 0 : -1;
  }
  return static_cast<int>(until);
}

void CScoreServer::AcceptWaiting(std::int64_t now) {
  for (int i = 0; i < kAcceptsPerEvent && open_ < config_.maxConnections; ++i) {
    const int fd = AcceptClient(listener_);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        SetListening(false);
        resumeAcceptAt_ = now + kAcceptPauseMs;
      }
      return;
    }
    // Free slots and open connections together fill connections_, so with open_ below the bound
    // there is one to take.
    const int slot = freeSlots_.back();
    freeSlots_.pop_back();
    Connection& c = connections_[slot];
    c = Connection{};
    c.fd = fd;
    c.state = State::Reading;
    // The delay is the same for each connection and the clock never runs back, so appending at
    // newest_ keeps the list sorted by deadline.
    c.deadline = now + config_.deadlineMs;
    c.older = newest_;
    c.newer = -1;
    if (newest_ >= 0) {
      connections_[newest_].newer = slot;
    } else {
      oldest_ = slot;
    }
    newest_ = slot;
    ++open_;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = static_cast<std::uint64_t>(slot);
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
      Close(slot);
      continue;
    }
    // The game sends its request as soon as it is connected, usually before we accept:
    // reading now puts it in this round's batch instead of the next one's.
    ReadRequest(slot);
  }
  // Being full sets no resume time, unlike running out of descriptors, so the next Close turns
  // accepting back on.
  if (open_ >= config_.maxConnections) {
    SetListening(false);
  }
}

// Resets the entry and frees its slot for the next client, so callers must not use the connection
// afterwards.
void CScoreServer::Close(int slot) {
  Connection& c = connections_[slot];
  close(c.fd);  // also takes it out of the epoll set
  if (c.older >= 0) {
    connections_[c.older].newer = c.newer;
  } else {
    oldest_ = c.newer;
  }
  if (c.newer >= 0) {
    connections_[c.newer].older = c.older;
  } else {
    newest_ = c.older;
  }
  c = Connection{};
  freeSlots_.push_back(slot);
  --open_;
  if (resumeAcceptAt_ == 0) {
    SetListening(true);
  }
}

void CScoreServer::CloseExpired(std::int64_t now) {
  while (oldest_ >= 0 && connections_[oldest_].deadline <= now) {
    Close(oldest_);
  }
  if (!listening_ && resumeAcceptAt_ != 0 && now >= resumeAcceptAt_) {
    resumeAcceptAt_ = 0;
    if (open_ < config_.maxConnections) {
      SetListening(true);
    }
  }
}

void CScoreServer::ReadRequest(int slot) {
  Connection& c = connections_[slot];
  // One read per event is enough: epoll is level-triggered and reports again whatever is left.
  const ssize_t n = ReadSome(c.fd, c.in + c.inCount, sizeof c.in - c.inCount);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    return;
  }
  if (n <= 0) {
    Close(slot);  // gone before its request was whole
    return;
  }
  c.inCount = static_cast<std::uint8_t>(c.inCount + n);
  ScoreRequest request;
  switch (ParseScoreRequest(c.in, c.inCount, &request)) {
    case ParseOutcome::NeedMore:
      return;
    case ParseOutcome::Malformed:
      Close(slot);
      return;
    case ParseOutcome::Complete:
      c.state = State::Queued;
      // Both queues grow together, so index i means the same client in slots, requests and
      // answers.
      queuedSlots_.push_back(slot);
      queuedRequests_.push_back(request);
      return;
  }
}

void CScoreServer::AnswerQueued() {
  if (queuedSlots_.empty()) {
    return;
  }
  const std::size_t count = queuedSlots_.size();
  // A connection is queued at most once, so the answers_ sized in Listen for the full table
  // suffice.
  const bool durable = store_->AnswerBatch(queuedRequests_, std::span<ScoreAnswer>(answers_.data(), count));
  for (std::size_t i = 0; i < count; ++i) {
    const int slot = queuedSlots_[i];
    const ScoreAnswer& answer = answers_[i];
    if (!durable || !answer.send) {
      Close(slot);
      continue;
    }
    Connection& c = connections_[slot];
    std::memcpy(c.out, answer.reply, static_cast<std::size_t>(answer.length));
    c.outCount = static_cast<std::uint8_t>(answer.length);
    c.outSent = 0;
    c.state = State::Writing;
    WriteReply(slot);
  }
  queuedSlots_.clear();
  queuedRequests_.clear();
}

void CScoreServer::WriteReply(int slot) {
  Connection& c = connections_[slot];
  const ssize_t n = WriteSome(c.fd, c.out + c.outSent, c.outCount - c.outSent);
  // Only a full socket buffer hands the connection back to epoll, now waiting for room to write
  // instead of for input.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    epoll_event event{};
    event.events = EPOLLOUT;
    event.data.u64 = static_cast<std::uint64_t>(slot);
    if (epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &event) != 0) {
      Close(slot);
    }
    return;
  }
  if (n <= 0) {
    Close(slot);
    return;
  }
  c.outSent = static_cast<std::uint8_t>(c.outSent + n);
  if (c.outSent == c.outCount) {
    Close(slot);  // one request, one reply, then the server closes
  } else {
    // After a short write the rest is tried at once; outSent has grown, so the recursion ends
    // within outCount calls.
    WriteReply(slot);
  }
}

bool CScoreServer::Run() {
  if (epoll_ < 0 || listener_ < 0) {
    return false;
  }
  epoll_event events[kEventsPerWait];
  bool stopping = false;
  while (!stopping) {
    const int ready = epoll_wait(epoll_, events, kEventsPerWait, TimeoutMs(NowMs()));
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      std::fprintf(stderr, "quolva-server: epoll_wait: %s\n", std::strerror(errno));
      return false;
    }
    const std::int64_t now = NowMs();
    for (int i = 0; i < ready; ++i) {
      const std::uint64_t tag = events[i].data.u64;
      if (tag == kWakeTag) {
        // Only a flag: the rest of this round, its batch included, still runs.
        stopping = true;
      } else if (tag == kListenerTag) {
        AcceptWaiting(now);
      } else {
        const int slot = static_cast<int>(tag);
        const State state = connections_[slot].state;
        if (state == State::Reading) {
          ReadRequest(slot);
        } else if (state == State::Writing) {
          WriteReply(slot);
        }
      }
    }
    // Everything that arrived together goes to the store as one batch: one commit, one sync.
    AnswerQueued();
    // Must follow AnswerQueued: closing a queued slot earlier would free it while queuedSlots_
    // still names it. The clock is read again because a commit takes time.
    CloseExpired(NowMs());
  }
  return true;
}
