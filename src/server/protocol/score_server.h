// score_server.h -- the score server's event loop: accepting, reading requests, sending replies.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/proof_request.h"
#include "server/core/score_protocol.h"
#include "server/protocol/address_limits.h"
#include "server/protocol/batch_committer.h"
#include "server/protocol/connection_deadlines.h"
#include "server/proofs/proof_checker.h"
#include "server/store/score_store.h"

// A game sends its request right after connecting; a connection still open after this is closed.
inline constexpr int kConnectionDeadlineMs = 3000;
// A connection that has sent nothing after this is no game: closed early, so idle ones cannot
// hold the places of players. Long enough for a retransmitted first segment on a short path.
inline constexpr int kSilentDeadlineMs = 250;
// Above this many open connections the server stops accepting until some close.
inline constexpr int kMaxConnections = 4096;
// Proofs being read at once (each holds a buffer of the longest proof), and proofs waiting for
// their replay: a proof that finds either full is closed unread.
inline constexpr int kProofsReadAtOnce = 64;
inline constexpr int kProofQueueLength = 32;

struct ServerConfig {
  std::string host = "127.0.0.1";
  std::uint16_t port = 6370;
  int maxConnections = kMaxConnections;
  int deadlineMs = kConnectionDeadlineMs;  // for a begun request, and again for its reply
  int silentMs = kSilentDeadlineMs;         // from accept to the first byte
  int connectionsPerAddress = kDefaultConnectionsPerAddress;  // 0: no cap
  int newIdsPerMinute = kDefaultNewIdsPerMinute;              // per source address; 0: no limit
  // A lone exchange (no other connection open, no commit under way) is committed by the loop
  // itself instead of the committer thread; off, every batch goes through the committer.
  bool commitLoneExchangeOnLoop = true;
  int proofFramesPerMinute = kDefaultProofFramesPerMinute;    // per source address; 0: no limit
};

// An exchange the web side relays (POST /api/exchange): what the loop answers a request that came
// by HTTP, and the web thread waiting for it. The loop answers each exactly once.
class CRelayedExchange {
 public:
  // The web thread: waits up to waitMs for the answer; false when it did not come in time.
  // length 0: the TCP side would have closed the connection without a reply.
  bool Wait(int waitMs, std::uint8_t (&reply)[kLongestReply], int* length);
  // The loop: the reply's bytes (length 0: none).
  void Answer(const std::uint8_t* reply, int length);

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  bool done_ = false;
  int length_ = 0;
  std::uint8_t reply_[kLongestReply] = {};
};

// Each connection carries one request and one reply. Its life: Reading (on a deadline list) ->
// Queued (in a batch, off every list: the time is the commit's, not the client's) -> Writing (on
// the busy list again) -> closed. The loop owns every connection; the committer sees requests
// and answers only, never a connection.
//
// Invariants:
// - a slot is either Free and on freeSlots_, or open with its own descriptor; open_ counts the latter;
// - a Queued connection is in exactly one batch and on no deadline list;
// - every reply leaves only after the store made its batch durable.
class CScoreServer : private IProofListener {
 public:
  explicit CScoreServer(CScoreStore* store);
  ~CScoreServer();
  CScoreServer(const CScoreServer&) = delete;
  CScoreServer& operator=(const CScoreServer&) = delete;

  // Before Listen: where proofs (kind 2) go, prepared; Run starts and stops it. Without one a
  // proof is closed at its length word, as by a server that knows none.
  void SetProofChecker(CProofChecker* checker) { proofs_ = checker; }

  // Binds the listening socket; call once before Run. Fills *error on failure.
  bool Listen(const ServerConfig& config, std::string* error);
  std::uint16_t BoundPort() const { return port_; }

  // Serves on the calling thread until Stop, with the store's commits on a thread of their own.
  // Every reply leaves only after the store made its batch durable, and a stop first finishes
  // the batch being committed, so stopping loses nothing that was acknowledged. False on a fatal error.
  bool Run();

  // Safe from any thread and from a signal handler.
  void Stop();

  // The web side, from any of its threads: a whole request (parsed as the loop parses one) that
  // came by HTTP from peer, taken by the loop as if a connection from peer had sent it: the same
  // per-address limits (it holds a connection's place while it waits), the same new-id tokens and
  // the same batches. Waits up to waitMs for the answer: true with the reply's bytes in reply and
  // *length (0 where a TCP connection would have been closed without a reply); false when the
  // loop is not running, has no room for more, or did not answer in time.
  bool RelayExchange(const ScoreRequest& request, const sockaddr_storage& peer, int waitMs,
                     std::uint8_t (&reply)[kLongestReply], int* length);

 private:
  // Checking: a whole proof with the checker, off every list as Queued is.
  enum class State : std::uint8_t { Free, Reading, Queued, Checking, Writing };

  struct Connection {
    int fd = -1;
    State state = State::Free;
    std::uint8_t inCount = 0;
    std::uint8_t outCount = 0;
    std::uint8_t outSent = 0;
    // One byte beyond the longest request, so that bytes past a request are seen.
    std::uint8_t in[kLongestRequest + 1] = {};
    std::uint8_t out[kLongestReply] = {};
    bool watched = false;  // in the epoll set, which a connection joins on accept
    bool heldIdToken = false;  // its hello took a new-id token, settled once the store answered
    bool proofFramesTaken = false;  // its proof's header was read and its frames paid for
    int proofBuffer = -1;           // the proof being read: its buffer, or -1
    int proofCount = 0;
    SourceAddress source;
  };

  struct ProofDone {
    int slot = -1;
    ProofCheck check;
  };

  struct Relayed {
    ScoreRequest request;
    SourceAddress source;
    std::shared_ptr<CRelayedExchange> exchange;
    std::vector<std::uint8_t> proof;  // a proof's bytes, the loop's own copy
  };

  void AcceptWaiting(std::int64_t now);
  // Takes the relayed exchanges waiting in the inbox into free places and batches.
  void TakeRelayed(std::int64_t now);
  void ReadRequest(int slot);
  // The connection's request is a proof: read on into a proof buffer, its header judged first.
  void StartProof(int slot, bool wasSilent);
  void ReadProof(int slot);
  void GoOnWithProof(int slot, bool wasSilent);
  void ReleaseProofBuffer(Connection& c);
  // A relayed proof: taken as a connection that sent it whole.
  void TakeRelayedProof(int slot, const std::vector<std::uint8_t>& bytes);
  // The reply to a connection or a relayed exchange, then closed once sent.
  void SendReply(int slot, const std::uint8_t* reply, int length, std::int64_t now);
  // The checker's thread: a proof's verdict, for the loop to send.
  void ProofChecked(std::uint64_t tag, const ProofCheck& check) override;
  void SendProofVerdicts();
  void WriteReply(int slot);
  bool Arm(int slot, std::uint32_t events);
  void Close(int slot);
  void CloseExpired(std::int64_t now);
  void SetListening(bool on);
  int TimeoutMs(std::int64_t now) const;

  // Sends the replies of a batch whose commit ended, after handing the next batch over.
  void FinishCommitted(ScoreBatch* done);
  void SendCommitted(ScoreBatch& batch);
  void SettleHello(int slot, const ScoreRequest& request, const ScoreAnswer& answer, bool durable, std::int64_t now);

  ServerConfig config_;
  int listener_ = -1;
  int epoll_ = -1;
  int wake_ = -1;  // eventfd that Stop writes to
  std::uint16_t port_ = 0;
  bool listening_ = false;
  std::int64_t resumeAcceptAt_ = 0;  // after running out of descriptors

  std::vector<Connection> connections_;
  // Per slot: the relayed exchange the slot stands for (null for a TCP connection).
  std::vector<std::shared_ptr<CRelayedExchange>> relayed_;
  // Relayed exchanges on their way to the loop: filled by the web threads, emptied by the loop
  // (swapped with relayTaken_, so neither ever grows past the capacity Listen gave them).
  std::mutex relayMutex_;
  std::vector<Relayed> relayInbox_;
  std::vector<Relayed> relayTaken_;
  bool relayOpen_ = false;  // under relayMutex_: the loop takes relayed exchanges
  int relayWake_ = -1;      // eventfd the web threads write to
  std::vector<int> freeSlots_;
  CConnectionDeadlines deadlines_;
  int open_ = 0;
  CAddressLimits limits_;
  CBatchCommitter committer_;

  CProofChecker* proofs_ = nullptr;
  std::vector<std::uint8_t> proofBytes_;  // kProofsReadAtOnce buffers of kProofLongestBytes
  std::vector<int> freeProofBuffers_;
  // Verdicts on their way from the checker's thread to the loop, as the relay's inbox.
  std::mutex proofMutex_;
  std::vector<ProofDone> proofsDone_;
  std::vector<ProofDone> proofsTaken_;
  int proofWake_ = -1;  // eventfd the checker writes to
};
