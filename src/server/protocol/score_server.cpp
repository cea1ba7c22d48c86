// score_server.cpp -- the score server's event loop: accepting, reading requests, sending replies.
#include "server/protocol/score_server.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cassert>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "server/core/server_stats.h"
#include "server/core/socket_io.h"

namespace {

constexpr std::uint64_t kListenerTag = ~std::uint64_t{0};
constexpr std::uint64_t kWakeTag = kListenerTag - 1;
constexpr std::uint64_t kCommittedTag = kListenerTag - 2;
constexpr std::uint64_t kRelayTag = kListenerTag - 3;
constexpr std::uint64_t kProofTag = kListenerTag - 4;
// One-shot: a queued connection reports nothing while its batch commits, however its client
// behaves, and every other state re-arms the events it waits for.
constexpr std::uint32_t kReadEvents = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
constexpr std::uint32_t kWriteEvents = EPOLLOUT | EPOLLONESHOT;
constexpr int kEventsPerWait = 256;
constexpr int kAcceptsPerEvent = 128;
// Out of descriptors: try accepting again after this pause rather than spinning.
constexpr int kAcceptPauseMs = 100;

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

bool CRelayedExchange::Wait(int waitMs, std::uint8_t (&reply)[kLongestReply], int* length) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!answered_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return done_; })) {
    return false;
  }
  std::memcpy(reply, reply_, sizeof reply_);
  *length = length_;
  return true;
}

void CRelayedExchange::Answer(const std::uint8_t* reply, int length) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    length_ = length > 0 && length <= kLongestReply ? length : 0;
    if (length_ > 0) std::memcpy(reply_, reply, static_cast<std::size_t>(length_));
    done_ = true;
  }
  answered_.notify_all();
}

CScoreServer::CScoreServer(CScoreStore* store) : committer_(store) {}

CScoreServer::~CScoreServer() {
  committer_.Stop();
  {
    // Relayed exchanges the loop never took end as a connection closed unanswered would.
    std::lock_guard<std::mutex> lock(relayMutex_);
    relayOpen_ = false;
    for (Relayed& waiting : relayInbox_) waiting.exchange->Answer(nullptr, 0);
    relayInbox_.clear();
  }
  for (std::size_t slot = 0; slot < connections_.size(); ++slot) {
    if (connections_[slot].state != State::Free) {
      Close(static_cast<int>(slot));
    }
  }
  if (proofs_ != nullptr) proofs_->Stop();
  for (int fd : {listener_, epoll_, wake_, relayWake_, proofWake_}) {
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
  limits_.Reset(config_.maxConnections, config_.connectionsPerAddress, config_.newIdsPerMinute,
                config_.proofFramesPerMinute);
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  relayWake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  proofWake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_ < 0 || wake_ < 0 || relayWake_ < 0 || proofWake_ < 0) {
    *error = std::string("epoll: ") + std::strerror(errno);
    return false;
  }
  // Everything a connection needs is allocated here, once; serving allocates nothing.
  const auto count = static_cast<std::size_t>(config_.maxConnections);
  if (!committer_.Open(count, error)) {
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
  epoll_event committedEvent{};
  committedEvent.events = EPOLLIN;
  committedEvent.data.u64 = kCommittedTag;
  epoll_event relayEvent{};
  relayEvent.events = EPOLLIN;
  relayEvent.data.u64 = kRelayTag;
  epoll_event proofEvent{};
  proofEvent.events = EPOLLIN;
  proofEvent.data.u64 = kProofTag;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, proofWake_, &proofEvent) != 0 ||
      epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &wakeEvent) != 0 ||
      epoll_ctl(epoll_, EPOLL_CTL_ADD, committer_.ReadyFd(), &committedEvent) != 0 ||
      epoll_ctl(epoll_, EPOLL_CTL_ADD, relayWake_, &relayEvent) != 0) {
    *error = std::string("epoll_ctl: ") + std::strerror(errno);
    return false;
  }
  connections_.assign(count, Connection{});
  relayed_.assign(count, nullptr);
  relayInbox_.reserve(count);
  relayTaken_.reserve(count);
  if (proofs_ != nullptr) {
    proofs_->Open(kProofQueueLength);
    proofBytes_.assign(static_cast<std::size_t>(kProofsReadAtOnce) * kProofLongestBytes, 0);
    freeProofBuffers_.clear();
    for (int i = kProofsReadAtOnce; i-- > 0;) freeProofBuffers_.push_back(i);
    // Every connection may be waiting for a verdict at once, never more.
    proofsDone_.reserve(count);
    proofsTaken_.reserve(count);
  }
  deadlines_.Reset(config_.maxConnections);
  freeSlots_.clear();
  for (std::size_t i = count; i-- > 0;) {
    freeSlots_.push_back(static_cast<int>(i));
  }
  SetListening(true);
  return true;
}

void CScoreServer::Stop() {
  const std::uint64_t one = 1;
  // A full counter still wakes the loop, so the result needs no handling.
  [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);
}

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

// Until the earliest deadline or the pause after running out of descriptors, whichever comes first;
// 0 for one already past, -1 when neither is pending.
int CScoreServer::TimeoutMs(std::int64_t now) const {
  std::int64_t until = -1;
  auto consider = [&](std::int64_t at) {
    const std::int64_t left = at > now ? at - now : 0;
    until = until < 0 || left < until ? left : until;
  };
  if (const std::int64_t earliest = deadlines_.Earliest(); earliest >= 0) {
    consider(earliest);
  }
  if (!listening_ && resumeAcceptAt_ != 0) {
    consider(resumeAcceptAt_);
  }
  return static_cast<int>(until);
}

// When every place is taken, a newcomer takes the place of the connection that has been silent
// longest: idle connections then cannot keep a game waiting in the listen queue. Runs after the
// wait's other events, so a game whose request came in with them has already left the silent list.
void CScoreServer::AcceptWaiting(std::int64_t now) {
  auto placeFree = [this] {
    return open_ < config_.maxConnections || deadlines_.Oldest(CConnectionDeadlines::kSilent) >= 0;
  };
  for (int i = 0; i < kAcceptsPerEvent && placeFree(); ++i) {
    sockaddr_storage peer{};
    const int fd = AcceptClient(listener_, &peer);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        SetListening(false);
        resumeAcceptAt_ = now + kAcceptPauseMs;
      }
      return;
    }
    const SourceAddress source = SourceFromSockaddr(peer);
    if (!limits_.Admit(source, now)) {
      close(fd);
      continue;
    }
    if (open_ >= config_.maxConnections) {
      Close(deadlines_.Oldest(CConnectionDeadlines::kSilent));
    }
    assert(!freeSlots_.empty() && "a place was made above when every one was taken");
    const int slot = freeSlots_.back();
    freeSlots_.pop_back();
    Connection& c = connections_[slot];
    c = Connection{};
    c.fd = fd;
    c.state = State::Reading;
    c.source = source;
    deadlines_.Add(slot, CConnectionDeadlines::kSilent, now + config_.silentMs);
    ++open_;
    CountConnectionOpened();
    // No read here: the request rarely arrives before the accept, so trying costs a read that
    // fails nearly every time. Adding the connection reports a request already waiting at once.
    Arm(slot, kReadEvents);
  }
  if (!placeFree()) {
    SetListening(false);
  }
}

bool CScoreServer::Arm(int slot, std::uint32_t events) {
  Connection& c = connections_[slot];
  epoll_event event{};
  event.events = events;
  event.data.u64 = static_cast<std::uint64_t>(slot);
  if (epoll_ctl(epoll_, c.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &event) != 0) {
    Close(slot);
    return false;
  }
  c.watched = true;
  return true;
}

void CScoreServer::Close(int slot) {
  Connection& c = connections_[slot];
  assert(c.state != State::Free && "closing a slot that holds no connection");
  // Counted before the close: a peer that has seen its connection end never reads it as open.
  CountConnectionClosed();
  if (relayed_[slot] != nullptr) {
    // A relayed exchange not answered by now gets what a closed connection gets: nothing.
    relayed_[slot]->Answer(nullptr, 0);
    relayed_[slot] = nullptr;
  } else {
    close(c.fd);  // also takes it out of the epoll set
  }
  deadlines_.Remove(slot);
  limits_.Leave(c.source);
  ReleaseProofBuffer(c);
  c = Connection{};
  freeSlots_.push_back(slot);
  --open_;
  if (resumeAcceptAt_ == 0) {
    SetListening(true);
  }
}

void CScoreServer::CloseExpired(std::int64_t now) {
  for (int slot = deadlines_.Expired(now); slot >= 0; slot = deadlines_.Expired(now)) {
    Close(slot);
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
  if (c.proofBuffer >= 0) {
    ReadProof(slot);
    return;
  }
  const ssize_t n = ReadSome(c.fd, c.in + c.inCount, sizeof c.in - c.inCount);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    return;
  }
  if (n <= 0) {
    Close(slot);  // gone before its request was whole
    return;
  }
  const bool wasSilent = c.inCount == 0;
  c.inCount = static_cast<std::uint8_t>(c.inCount + n);
  if (proofs_ != nullptr && HasProofLength(c.in, c.inCount)) {
    StartProof(slot, wasSilent);
    return;
  }
  ScoreRequest request;
  switch (ParseScoreRequest(c.in, c.inCount, &request)) {
    case ParseOutcome::NeedMore:
      if (wasSilent) {
        // A begun request has the whole deadline, from its first byte, to be finished.
        deadlines_.Remove(slot);
        deadlines_.Add(slot, CConnectionDeadlines::kBusy, NowMs() + config_.deadlineMs);
      }
      return;
    case ParseOutcome::Malformed:
      CountMalformedRequest();
      Close(slot);
      return;
    case ParseOutcome::Complete:
      CountExchange(request);
      // Its deadline no longer runs: the time from here on is the commit's, not the client's.
      c.state = State::Queued;
      deadlines_.Remove(slot);
      if (request.kind == RequestKind::Hello) {
        // Only the store knows whether this hello needs a new id, so the token is taken now and
        // given back when it did not.
        c.heldIdToken = limits_.TakeNewIdToken(c.source, NowMs());
        request.mayTakeNewId = c.heldIdToken;
      }
      committer_.Collect(slot, request);
      return;
  }
}

void CScoreServer::StartProof(int slot, bool wasSilent) {
  Connection& c = connections_[slot];
  if (freeProofBuffers_.empty()) {
    Close(slot);  // as many proofs as the server reads at once are coming in already
    return;
  }
  c.proofBuffer = freeProofBuffers_.back();
  freeProofBuffers_.pop_back();
  std::memcpy(&proofBytes_[static_cast<std::size_t>(c.proofBuffer) * kProofLongestBytes], c.in, c.inCount);
  c.proofCount = c.inCount;
  GoOnWithProof(slot, wasSilent);
}

void CScoreServer::ReadProof(int slot) {
  Connection& c = connections_[slot];
  std::uint8_t* bytes = &proofBytes_[static_cast<std::size_t>(c.proofBuffer) * kProofLongestBytes];
  // One byte beyond the longest proof, so that bytes past a proof are seen.
  std::uint8_t extra = 0;
  const std::size_t room = static_cast<std::size_t>(kProofLongestBytes - c.proofCount);
  const ssize_t n = room > 0 ? ReadSome(c.fd, bytes + c.proofCount, room) : ReadSome(c.fd, &extra, 1);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    return;
  }
  if (n <= 0 || room == 0) {
    if (n > 0) CountMalformedRequest();
    Close(slot);
    return;
  }
  c.proofCount += static_cast<int>(n);
  GoOnWithProof(slot, false);
}

// What the loop knows of a proof before its replay: its header, the address's frame allowance
// and its length. Anything wrong there closes it without a reply, as a malformed request.
void CScoreServer::GoOnWithProof(int slot, bool wasSilent) {
  Connection& c = connections_[slot];
  const std::uint8_t* bytes = &proofBytes_[static_cast<std::size_t>(c.proofBuffer) * kProofLongestBytes];
  ProofHeader header;
  switch (CheckProofHeader(bytes, static_cast<std::size_t>(c.proofCount), &header)) {
    case ProofHeaderOutcome::Refused:
      CountMalformedRequest();
      Close(slot);
      return;
    case ProofHeaderOutcome::NeedMore:
      break;
    case ProofHeaderOutcome::Ready:
      if (!c.proofFramesTaken) {
        if (!limits_.TakeProofFrames(c.source, header.frames, NowMs())) {
          Close(slot);
          return;
        }
        c.proofFramesTaken = true;
      }
      if (c.proofCount > header.length) {
        CountMalformedRequest();
        Close(slot);
        return;
      }
      if (c.proofCount == header.length) {
        c.state = State::Checking;
        deadlines_.Remove(slot);
        // The buffer stays the connection's until it closes: a proven proof's bytes go to the store.
        if (!proofs_->Submit(bytes, static_cast<std::size_t>(c.proofCount), static_cast<std::uint64_t>(slot), this)) {
          Close(slot);  // the replay queue is full: as a server too busy to answer
        }
        return;
      }
      break;
  }
  if (wasSilent) {
    deadlines_.Remove(slot);
    deadlines_.Add(slot, CConnectionDeadlines::kBusy, NowMs() + config_.deadlineMs);
  }
}

void CScoreServer::TakeRelayedProof(int slot, const std::vector<std::uint8_t>& bytes) {
  Connection& c = connections_[slot];
  if (proofs_ == nullptr || freeProofBuffers_.empty() || bytes.size() > static_cast<std::size_t>(kProofLongestBytes)) {
    Close(slot);
    return;
  }
  c.state = State::Reading;
  c.proofBuffer = freeProofBuffers_.back();
  freeProofBuffers_.pop_back();
  std::memcpy(&proofBytes_[static_cast<std::size_t>(c.proofBuffer) * kProofLongestBytes], bytes.data(), bytes.size());
  c.proofCount = static_cast<int>(bytes.size());
  GoOnWithProof(slot, false);
  // Whole or nothing: a relayed proof short of its length never gets the rest.
  if (c.state == State::Reading) Close(slot);
}

void CScoreServer::SendReply(int slot, const std::uint8_t* reply, int length, std::int64_t now) {
  Connection& c = connections_[slot];
  if (relayed_[slot] != nullptr) {
    relayed_[slot]->Answer(reply, length);
    relayed_[slot] = nullptr;
    Close(slot);
    return;
  }
  std::memcpy(c.out, reply, static_cast<std::size_t>(length));
  c.outCount = static_cast<std::uint8_t>(length);
  c.outSent = 0;
  c.state = State::Writing;
  // A fresh deadline for the reply, never earlier than any on the list, so the list stays in order.
  deadlines_.Add(slot, CConnectionDeadlines::kBusy, now + config_.deadlineMs);
  WriteReply(slot);
}

void CScoreServer::ReleaseProofBuffer(Connection& c) {
  if (c.proofBuffer < 0) return;
  freeProofBuffers_.push_back(c.proofBuffer);
  c.proofBuffer = -1;
}

void CScoreServer::ProofChecked(std::uint64_t tag, const ProofCheck& check) {
  {
    std::lock_guard<std::mutex> lock(proofMutex_);
    proofsDone_.push_back(ProofDone{static_cast<int>(tag), check});
  }
  const std::uint64_t one = 1;
  // A full counter still wakes the loop, so the result needs no handling.
  [[maybe_unused]] const ssize_t n = write(proofWake_, &one, sizeof one);
}

void CScoreServer::SendProofVerdicts() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = read(proofWake_, &count, sizeof count);
  {
    std::lock_guard<std::mutex> lock(proofMutex_);
    proofsTaken_.swap(proofsDone_);
  }
  const std::int64_t now = NowMs();
  for (const ProofDone& done : proofsTaken_) {
    Connection& c = connections_[done.slot];
    assert(c.state == State::Checking && "a verdict comes only for a proof with the checker");
    if (done.check.stage == 0) {
      Close(done.slot);  // it did not even decode: as any malformed request
      continue;
    }
    if (done.check.proven) {
      // Kept before it is answered, as a clear is: the reply leaves once the batch is durable.
      ScoreRequest request;
      request.kind = RequestKind::Proof;
      request.userId = done.check.userId;
      request.clearedStage = static_cast<std::int16_t>(done.check.stage);
      request.clearTime = static_cast<std::uint16_t>(done.check.claimedTime);
      request.proof = &proofBytes_[static_cast<std::size_t>(c.proofBuffer) * kProofLongestBytes];
      request.proofLength = c.proofCount;
      c.state = State::Queued;
      committer_.Collect(done.slot, request);
      continue;
    }
    std::uint8_t reply[kProofReplyLength];
    SendReply(done.slot, reply, EncodeProofReply(done.check.stage, false, reply), now);
  }
  proofsTaken_.clear();
}

// The next batch goes to the committer before the replies of this one leave, so its sync runs
// while the loop writes.
void CScoreServer::FinishCommitted(ScoreBatch* done) {
  committer_.SubmitCollected();  // takes the other batch, or none: done is answered and emptied below either way
  SendCommitted(*done);
}

// Sends the replies of a batch made durable; on a failed commit nothing is acknowledged.
void CScoreServer::SendCommitted(ScoreBatch& batch) {
  const std::int64_t now = NowMs();
  for (std::size_t i = 0; i < batch.slots.size(); ++i) {
    const int slot = batch.slots[i];
    const ScoreAnswer& answer = batch.answers[i];
    SettleHello(slot, batch.requests[i], answer, batch.durable, now);
    if (!batch.durable || !answer.send) {
      Close(slot);
      continue;
    }
    assert(connections_[slot].state == State::Queued && "a batch holds only connections waiting for it");
    SendReply(slot, answer.reply, answer.length, now);
  }
  batch.Clear();
}

void CScoreServer::SettleHello(int slot, const ScoreRequest& request, const ScoreAnswer& answer, bool durable,
                               std::int64_t now) {
  Connection& c = connections_[slot];
  if (c.heldIdToken) {
    limits_.SettleNewIdToken(c.source, durable && answer.tookNewId, now);
    c.heldIdToken = false;
  } else if (request.kind == RequestKind::Hello && durable && !answer.send) {
    limits_.NoteNewIdRefused(c.source, now);
  }
}

void CScoreServer::WriteReply(int slot) {
  Connection& c = connections_[slot];
  const ssize_t n = WriteSome(c.fd, c.out + c.outSent, c.outCount - c.outSent);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    Arm(slot, kWriteEvents);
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
    WriteReply(slot);
  }
}

bool CScoreServer::RelayExchange(const ScoreRequest& request, const sockaddr_storage& peer, int waitMs,
                                 std::uint8_t (&reply)[kLongestReply], int* length) {
  auto exchange = std::make_shared<CRelayedExchange>();
  {
    std::lock_guard<std::mutex> lock(relayMutex_);
    if (!relayOpen_ || relayInbox_.size() >= relayInbox_.capacity()) {
      return false;
    }
    Relayed relayed{request, SourceFromSockaddr(peer), exchange, {}};
    if (request.kind == RequestKind::Proof) {
      // The web thread may give up waiting and drop its bytes; the loop reads its own.
      if (request.proof == nullptr || request.proofLength <= 0 || request.proofLength > kProofLongestBytes) {
        return false;
      }
      relayed.proof.assign(request.proof, request.proof + request.proofLength);
      relayed.request.proof = nullptr;
    }
    relayInbox_.push_back(std::move(relayed));
  }
  const std::uint64_t one = 1;
  // A full counter still wakes the loop, so the result needs no handling.
  [[maybe_unused]] const ssize_t n = write(relayWake_, &one, sizeof one);
  return exchange->Wait(waitMs, reply, length);
}

// A relayed exchange is a connection whose request is already whole: it is admitted as any
// connection from its address (and holds a place until answered), then goes straight to the batch.
void CScoreServer::TakeRelayed(std::int64_t now) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = read(relayWake_, &count, sizeof count);
  {
    std::lock_guard<std::mutex> lock(relayMutex_);
    relayTaken_.swap(relayInbox_);
  }
  for (Relayed& relayed : relayTaken_) {
    if (open_ >= config_.maxConnections || !limits_.Admit(relayed.source, now)) {
      relayed.exchange->Answer(nullptr, 0);  // as a connection closed unread
      continue;
    }
    const int slot = freeSlots_.back();
    freeSlots_.pop_back();
    Connection& c = connections_[slot];
    c = Connection{};
    c.state = State::Queued;
    c.source = relayed.source;
    relayed_[slot] = std::move(relayed.exchange);
    ++open_;
    CountConnectionOpened();
    if (relayed.request.kind == RequestKind::Proof) {
      TakeRelayedProof(slot, relayed.proof);
      continue;
    }
    ScoreRequest request = relayed.request;
    CountExchange(request);
    if (request.kind == RequestKind::Hello) {
      c.heldIdToken = limits_.TakeNewIdToken(c.source, now);
      request.mayTakeNewId = c.heldIdToken;
    }
    committer_.Collect(slot, request);
  }
  relayTaken_.clear();
  if (open_ >= config_.maxConnections) {
    SetListening(false);
  }
}

bool CScoreServer::Run() {
  if (epoll_ < 0 || listener_ < 0) {
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(relayMutex_);
    relayOpen_ = true;
  }
  committer_.Start();
  if (proofs_ != nullptr) proofs_->Start();
  epoll_event events[kEventsPerWait];
  bool stopping = false;
  bool ok = true;
  while (!stopping) {
    const int ready = epoll_wait(epoll_, events, kEventsPerWait, TimeoutMs(NowMs()));
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      std::fprintf(stderr, "quolva-server: epoll_wait: %s\n", std::strerror(errno));
      ok = false;
      break;
    }
    const std::int64_t now = NowMs();
    bool accept = false;
    for (int i = 0; i < ready; ++i) {
      const std::uint64_t tag = events[i].data.u64;
      if (tag == kWakeTag) {
        stopping = true;
      } else if (tag == kCommittedTag) {
        if (ScoreBatch* done = committer_.TakeCommitted()) {
          FinishCommitted(done);
        }
      } else if (tag == kListenerTag) {
        accept = true;
      } else if (tag == kRelayTag) {
        TakeRelayed(now);
      } else if (tag == kProofTag) {
        SendProofVerdicts();
      } else {
        const int slot = static_cast<int>(tag);
        const State state = connections_[slot].state;
        if (state == State::Reading) {
          ReadRequest(slot);
          if (connections_[slot].state == State::Reading) {
            Arm(slot, kReadEvents);
          }
        } else if (state == State::Writing) {
          WriteReply(slot);
        }
      }
    }
    if (accept) {
      AcceptWaiting(now);
    }
    // Everything that arrived while the last batch was committing goes to the store as one batch:
    // one commit, one sync. A lone exchange, with no other connection open and no commit under
    // way, is committed right here: the reply still waits for the sync, but not for two hand-offs
    // between threads. With any other client about, the committer thread keeps the loop free to
    // gather the next batch during the sync.
    if (config_.commitLoneExchangeOnLoop && !committer_.InFlight() && committer_.CollectedCount() == 1 &&
        open_ == 1) {
      SendCommitted(*committer_.CommitCollectedHere());
    } else {
      committer_.SubmitCollected();
    }
    CloseExpired(NowMs());
  }
  // Answer what was already read, the batch in flight first, before the committer ends. What the
  // web side relays from now on is refused at once.
  {
    std::lock_guard<std::mutex> lock(relayMutex_);
    relayOpen_ = false;
    for (Relayed& waiting : relayInbox_) waiting.exchange->Answer(nullptr, 0);
    relayInbox_.clear();
  }
  committer_.SubmitCollected();
  while (committer_.InFlight()) {
    FinishCommitted(committer_.WaitForCommitted());
  }
  committer_.Stop();
  // The proof being replayed ends; the waiting ones come back unchecked and their connections close.
  if (proofs_ != nullptr) {
    proofs_->Stop();
    std::lock_guard<std::mutex> lock(proofMutex_);
    for (const ProofDone& done : proofsDone_) Close(done.slot);
    proofsDone_.clear();
  }
  return ok;
}
