// proof_server_test.cpp -- proofs of the recorded whole run's clears, sent by the game's own client
// to a real quolva-server that replays them: the real ones proven in order, damaged and forged
// ones not, and one address's flood of proofs kept from other players' exchanges.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/progression.h"
#include "game/proof_recorder.h"
#include "headless_play.h"
#include "net/score_endpoint.h"
#include "net/score_exchange.h"
#include "net/score_report.h"
#include "proof/proof_format.h"
#include "server_process.h"
#include "http_client.h"
#include "postgres_cluster.h"
#include "proof_bytes.h"
#include "whole_run.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kReplyWaitMs = 3000;
// No reply came: the client's sentinel stays.
constexpr std::int16_t kNoReply = -1;

class ProofServerTest : public WholeRunTest {
 protected:
  // Plays the recorded run headless (its own reports refused on loopback), keeping the proof
  // each clear leaves, then starts a server that replays proofs on the built stages.
  void PlayRunAndStartServer(const std::vector<std::string>& options) {
    ASSERT_NO_FATAL_FAILURE(PlayRun());
    ASSERT_NO_FATAL_FAILURE(StartServer("sqlite:" + db_.File("scores.db"), options));
  }

  void PlayRun() {
    StartRun();
    std::size_t nextClear = 0;
    for (std::size_t i = 0; i < replay_.buttons.size(); ++i) {
      RunHeadlessFrame(replay_.buttons[i]);
      if (nextClear < replay_.clears.size() && replay_.clears[nextClear].frame == i) {
        ++nextClear;
        proofs_.emplace_back(g_clearProof, g_clearProof + g_clearProofLength);
      }
    }
    ASSERT_EQ(proofs_.size(), static_cast<std::size_t>(kLastStage));
  }

  void StartServer(const std::string& db, std::vector<std::string> options) {
    options.insert(options.end(), {"--game-dir", QUOLVA_TEST_GAME_DIR});
    std::string why;
    ASSERT_TRUE(server_.Start(db, db_.File("server.log"), &why, options)) << why;
    SetScoreServerEndpoint("127.0.0.1", server_.port());
  }

  void TearDown() override {
    SetScoreServerEndpoint(nullptr, 0);
    server_.Stop();
    WholeRunTest::TearDown();
  }

  static std::uint16_t NewPlayer() {
    g_userId = 0;
    g_requestKind = 0;
    ExchangeWithScoreServer();
    return g_userId;
  }

  // The game's own exchange of one proof for player id: the reply's verdict, or kNoReply.
  static std::int16_t SendProof(std::uint16_t id, const Bytes& bytes) {
    g_userId = id;
    g_proofVerdict = kNoReply;
    ScoreRequest request;
    request.kind = kProofRequestKind;
    request.proof = bytes.data();
    request.proofLength = static_cast<int>(bytes.size());
    ExchangeWithScoreServer(request);
    return g_proofVerdict;
  }

  struct Answer {
    std::int16_t number;
    std::uint16_t time;
    bool operator==(const Answer&) const = default;
  };

  // The game's own result report of a clear of stage k (1-based) of the run, in the given time.
  Answer Report(std::uint16_t id, int k, int time) const {
    g_userId = id;
    g_clearedStage = static_cast<std::int16_t>(replay_.clears[k - 1].stage);
    g_clearTime = static_cast<std::uint16_t>(time);
    g_nextStage = static_cast<std::int16_t>(k < kLastStage ? replay_.clears[k].stage : 1);
    g_serverNumber = kNoReply;
    g_serverTime = 7777;
    g_requestKind = 1;
    ExchangeWithScoreServer();
    return {g_serverNumber, g_serverTime};
  }

  struct TopRow {
    int rank;
    int id;
    std::string how;
    bool operator==(const TopRow&) const = default;
  };
  // What `quolva-server top` prints of a stage: rank, id and whether proven or reported.
  std::vector<TopRow> Top(const std::string& db, int stage) {
    const CommandOutcome outcome =
        RunServerCommandLine({"top", "--db", db, "--stage", std::to_string(stage)}, db_.path());
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    std::vector<TopRow> rows;
    std::istringstream lines(outcome.out);
    std::string line;
    std::getline(lines, line);  // "stage N"
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
      TopRow row{};
      std::string time;
      std::istringstream words(line);
      words >> row.rank >> row.id >> time >> row.how;
      rows.push_back(row);
    }
    return rows;
  }

  std::vector<Bytes> proofs_;
  ScratchDir db_{"proof-server"};
  ServerProcess server_;
};

const std::vector<std::string> kNoLimits = {"--new-ids-per-minute", "0", "--connections-per-address", "0",
                                            "--proof-frames-per-minute", "0"};

TEST_F(ProofServerTest, TheWholeRunsClearsAreAllProvenInOrder) {
  ASSERT_NO_FATAL_FAILURE(PlayRunAndStartServer(kNoLimits));
  const std::uint16_t id = NewPlayer();
  ASSERT_NE(id, 0);
  for (int k = 0; k < kLastStage; ++k) {
    EXPECT_EQ(SendProof(id, proofs_[k]), 1) << "stage " << k + 1;
  }
  // The run wraps to stage 1, so a run that starts over is proven again.
  EXPECT_EQ(SendProof(id, proofs_[0]), 1);
}

// Damage done to stage 5's proof after the same player's proven stages 1 to 4, and what the
// server makes of it: 1 proven, 0 not proven, kNoReply closed unread. The real stage 5 proof is
// proven after each, so no damaged proof moved the player's run on.
struct Damage {
  const char* what;
  std::function<Bytes(const Bytes&)> apply;
  std::int16_t verdict;
};

TEST_F(ProofServerTest, DamagedAndForgedProofsAreNotProven) {
  ASSERT_NO_FATAL_FAILURE(PlayRunAndStartServer(kNoLimits));
  constexpr int kStage = 5;
  const Damage cases[] = {
      {"a clear claimed on its first frame",
       [](const Bytes& b) {
         return Rewritten(b, [](Proof& p) {
           p.frameCount = 1;
           p.claimedTime = p.start.stageTime;
         });
       },
       0},
      {"claimed a frame later, an idle frame added",
       [](const Bytes& b) {
         return Rewritten(b, [](Proof& p) {
           p.frames[p.frameCount++] = 0;
           ++p.claimedTime;
         });
       },
       0},
      {"claimed a frame sooner, the clearing frame left out",
       [](const Bytes& b) {
         return Rewritten(b, [](Proof& p) {
           --p.frameCount;
           --p.claimedTime;
         });
       },
       0},
      {"the claimed time word alone one more", [](Bytes b) {
         SetWord(b, 4, Word(b, 4) + 1);
         return b;
       }, kNoReply},
      {"the first press left out",
       [](const Bytes& b) {
         return Rewritten(b, [](Proof& p) {
           int i = 0;
           while (i < p.frameCount && (p.frames[i] & kProofButtons) == 0) ++i;
           p.frames[i] = 0;
         });
       },
       0},
      {"truncated by its last word, the length word kept",
       [](Bytes b) {
         b.resize(b.size() - 2);
         return b;
       },
       kNoReply},
      {"truncated by its last word, the length word fitted",
       [](Bytes b) {
         b.resize(b.size() - 2);
         SetWord(b, 0, static_cast<int>(b.size()));
         return b;
       },
       kNoReply},
      {"a length word past the longest proof",
       [](Bytes b) {
         SetWord(b, 0, kProofLongestBytes + 2);
         b.resize(kProofLongestBytes + 2, 0xFF);
         return b;
       },
       kNoReply},
      {"more frames than its claimed time",
       [](Bytes b) {
         SetWord(b, 4, 10);
         return b;
       },
       kNoReply},
      {"stage 6's proof", [&](const Bytes&) { return proofs_[5]; }, 0},
      {"stage 5's proof shown as stage 4's",
       [](Bytes b) {
         SetWord(b, 3, 4);
         return b;
       },
       0},
      {"a made-up start: the aim a degree further",
       [](const Bytes& b) { return Rewritten(b, [](Proof& p) { ++p.start.aim; }); },
       0},
      {"a made-up start: stage 5 begun as a run begins",
       [&](const Bytes& b) {
         auto first = std::make_unique<Proof>();
         const Bytes& one = proofs_[0];
         EXPECT_EQ(DecodeProof(one.data(), one.size(), first.get()), ProofError::kNone);
         const ProofStart runStart = first->start;
         return Rewritten(b, [&](Proof& p) {
           const ProofStart real = p.start;
           p.start = runStart;
           p.start.stage = real.stage;
           p.claimedTime = p.frameCount - 1;
         });
       },
       0},
      {"garbage after the length word",
       [](Bytes b) {
         std::uint32_t seed = 12345;
         for (std::size_t i = 2; i < b.size(); ++i) {
           seed = seed * 1103515245u + 12345u;
           b[i] = static_cast<std::uint8_t>(seed >> 16);
         }
         return b;
       },
       kNoReply},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint16_t id = NewPlayer();
    ASSERT_NE(id, 0);
    for (int stage = 1; stage < kStage; ++stage) ASSERT_EQ(SendProof(id, proofs_[stage - 1]), 1);
    EXPECT_EQ(SendProof(id, c.apply(proofs_[kStage - 1])), c.verdict);
    EXPECT_EQ(SendProof(id, proofs_[kStage - 1]), 1) << "the damaged proof moved the run on";
  }
  // A proof of stage 5 from a player whose run never reached it.
  EXPECT_EQ(SendProof(NewPlayer(), proofs_[kStage - 1]), 0);
}

// The browser's game sends its proofs by POST /api/exchange: answered as over TCP, the verdict's
// bytes as the body, and a proof closed unread over TCP answered with no body.
TEST_F(ProofServerTest, OverHttpAProofIsAnsweredAsOverTcp) {
  std::vector<std::string> options = kNoLimits;
  options.insert(options.end(), {"--http", "127.0.0.1:0"});
  ASSERT_NO_FATAL_FAILURE(PlayRunAndStartServer(options));
  const std::uint16_t id = NewPlayer();
  const auto post = [&](Bytes body) {
    SetWord(body, 2, id);
    std::string request =
        "POST /api/exchange HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
        "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    request.append(body.begin(), body.end());
    return HttpExchange(server_.httpPort(), request, kReplyWaitMs);
  };
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE("stage " + std::to_string(k));
    const HttpReply reply = post(proofs_[k - 1]);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(Bytes(reply.body.begin(), reply.body.end()), Words({8, 2, k, 1}));
  }
  // Stage 5 does not follow stage 3: replayed, not proven.
  const HttpReply unchained = post(proofs_[4]);
  EXPECT_EQ(unchained.status, 200);
  EXPECT_EQ(Bytes(unchained.body.begin(), unchained.body.end()), Words({8, 2, 5, 0}));
  Bytes truncated = proofs_[3];
  truncated.resize(truncated.size() - 2);
  EXPECT_EQ(post(truncated).status, 204);
  // The game goes on over TCP where it left off over HTTP.
  EXPECT_EQ(SendProof(id, proofs_[3]), 1);
}

// One address sends proofs of as many frames as an address may have replayed a minute, from many
// connections at once, while a player elsewhere plays on: the flood is cut at its address's
// frame allowance and the player's hello, clears and proofs are all answered within the game's
// bound. (The allowance is small here so that one replay stays well inside the bound on a
// sanitizer build too; the whole run's 14 proofs are about 3,500 frames.)
TEST_F(ProofServerTest, AProofFloodFromOneAddressLeavesOtherPlayersAnswered) {
  constexpr int kAllowance = 5000;
  ASSERT_NO_FATAL_FAILURE(PlayRunAndStartServer({"--new-ids-per-minute", "0", "--connections-per-address", "0",
                                                 "--proof-frames-per-minute", std::to_string(kAllowance)}));
  const std::uint16_t flooder = NewPlayer();
  const Bytes longest = Rewritten(proofs_[0], [flooder](Proof& p) {
    p.frameCount = kAllowance;
    for (int i = 0; i < p.frameCount; ++i) p.frames[i] = static_cast<std::uint8_t>(i % 7);
    p.claimedTime = p.start.stageTime + p.frameCount - 1;
    p.userId = flooder;
  });
  std::atomic<int> answered{0};
  std::atomic<int> closed{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> flood;
  for (int t = 0; t < 8; ++t) {
    flood.emplace_back([&] {
      while (!stop) {
        const RawOutcome raw = RawExchange(server_.port(), longest, longest.size(), kReplyWaitMs, "127.0.0.2");
        (raw.reply.empty() ? closed : answered)++;
      }
    });
  }
  const std::uint16_t id = NewPlayer();
  EXPECT_NE(id, 0);
  for (int k = 0; k < kLastStage; ++k) {
    SCOPED_TRACE("stage " + std::to_string(k + 1));
    g_userId = id;
    g_clearedStage = static_cast<std::int16_t>(replay_.clears[k].stage);
    g_clearTime = static_cast<std::uint16_t>(replay_.clears[k].time);
    g_nextStage = static_cast<std::int16_t>(k + 1 < kLastStage ? replay_.clears[k + 1].stage : 1);
    g_serverNumber = kNoReply;
    g_requestKind = 1;
    ExchangeWithScoreServer();
    EXPECT_NE(g_serverNumber, kNoReply) << "the clear's report went unanswered";
    EXPECT_EQ(SendProof(id, proofs_[k]), 1);
  }
  stop = true;
  for (std::thread& thread : flood) thread.join();
  // The allowance is one such proof a minute, and the first came from a whole bucket.
  EXPECT_LE(answered.load(), 2);
  EXPECT_GT(closed.load(), 0);
}

int CountOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

std::string WatchLink(int stage, int id) {
  return "href=\"/play/?watch=" + std::to_string(stage) + "&amp;player=" + std::to_string(id) + "\"";
}

// The proven records on both stores: a store per parameter, the cluster a throw-away one.
class ProofRecordsTest : public ProofServerTest, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string Db() {
    if (std::string(GetParam()) == "sqlite") return "sqlite:" + db_.File("scores.db");
    if (cluster_ == nullptr) {
      const std::string bin = FindPostgresBin();
      if (bin.empty()) return "";
      cluster_ = std::make_unique<PostgresCluster>(bin);
      std::string why;
      EXPECT_TRUE(cluster_->Start(&why)) << why;
    }
    return cluster_->Url();
  }

  std::unique_ptr<PostgresCluster> cluster_;
};

// Every clear of the run reported and then proven, and a faster forged report of stage 3 beside
// it: with every best time ranking, the forged one ranks as the game reported it, marked reported,
// and each of the run's best times is marked proven.
TEST_P(ProofRecordsTest, EveryClearOfTheRunIsKeptAsAProvenBestTime) {
  const std::string db = Db();
  if (db.empty()) GTEST_SKIP() << "no PostgreSQL server installed";
  ASSERT_NO_FATAL_FAILURE(PlayRun());
  std::vector<std::string> options = kNoLimits;
  options.insert(options.end(), {"--http", "127.0.0.1:0"});
  ASSERT_NO_FATAL_FAILURE(StartServer(db, options));
  const std::uint16_t player = NewPlayer();
  const std::uint16_t forger = NewPlayer();
  for (int k = 1; k <= kLastStage; ++k) {
    SCOPED_TRACE("stage " + std::to_string(k));
    EXPECT_EQ(Report(player, k, replay_.clears[k - 1].time).number, 1);
    EXPECT_EQ(SendProof(player, proofs_[k - 1]), 1);
  }
  EXPECT_EQ(Report(forger, 3, 1).number, 1);
  // A slower proof of a stage keeps the faster one's bytes: here the same stage-1 proof again.
  EXPECT_EQ(SendProof(player, proofs_[0]), 1);

  for (int k = 1; k <= kLastStage; ++k) {
    SCOPED_TRACE("stage " + std::to_string(k));
    // The bytes exactly as the game sent them: the recorder's, for the player of the moment.
    Bytes sent = proofs_[k - 1];
    SetWord(sent, 2, player);
    const HttpReply proof = HttpGet(server_.httpPort(), "/api/proofs/" + std::to_string(k) + "/" +
                                                            std::to_string(player));
    EXPECT_EQ(proof.status, 200);
    EXPECT_NE(proof.headers.find("Content-Type: application/octet-stream"), std::string::npos) << proof.headers;
    EXPECT_EQ(Bytes(proof.body.begin(), proof.body.end()), sent);
    EXPECT_EQ(HttpGet(server_.httpPort(), "/api/proofs/" + std::to_string(k) + "/" + std::to_string(forger)).status,
              404);
    const std::string page = HttpGet(server_.httpPort(), "/stages/" + std::to_string(k)).body;
    EXPECT_EQ(CountOf(page, WatchLink(k, player)), 1);
    EXPECT_EQ(CountOf(page, "class=\"watch\""), 1) << "only the proven time has a watch link";
  }
  const std::string json = HttpGet(server_.httpPort(), "/api/stages/3").body;
  EXPECT_NE(json.find("\"player\":" + std::to_string(forger) + ",\"proven\":false"), std::string::npos) << json;
  EXPECT_NE(json.find("\"player\":" + std::to_string(player) + ",\"proven\":true"), std::string::npos) << json;
  const std::string index = HttpGet(server_.httpPort(), "/").body;
  for (int k = 1; k <= kLastStage; ++k) EXPECT_EQ(CountOf(index, WatchLink(k, player)), 1) << "stage " << k;
  for (const char* bad : {"/api/proofs/0/1", "/api/proofs/15/1", "/api/proofs/1/0", "/api/proofs/1", "/api/proofs/1/x"}) {
    EXPECT_EQ(HttpGet(server_.httpPort(), bad).status, 400) << bad;
  }
  ASSERT_EQ(server_.Stop(), 0);
  for (int k = 1; k <= kLastStage; ++k) {
    SCOPED_TRACE("stage " + std::to_string(k));
    const std::vector<TopRow> expected =
        k == 3 ? std::vector<TopRow>{{1, forger, "reported"}, {2, player, "proven"}}
               : std::vector<TopRow>{{1, player, "proven"}};
    EXPECT_EQ(Top(db, k), expected);
  }
}

// Where only proven best times rank, a forger's 1-frame reports and forged proofs of every stage
// never reach a rank or a record time, before or after a real run; the real run's best times do.
TEST_P(ProofRecordsTest, UnderProvenOnlyAForgedClearNeverRanks) {
  const std::string db = Db();
  if (db.empty()) GTEST_SKIP() << "no PostgreSQL server installed";
  ASSERT_NO_FATAL_FAILURE(PlayRun());
  ASSERT_NO_FATAL_FAILURE(StartServer(db, {"--new-ids-per-minute", "0", "--connections-per-address", "0",
                                           "--proof-frames-per-minute", "0", "--ranks", "proven", "--http",
                                           "127.0.0.1:0"}));
  const std::uint16_t forger = NewPlayer();
  const std::uint16_t player = NewPlayer();
  const auto forge = [&](int k) {
    SCOPED_TRACE("forged stage " + std::to_string(k));
    const Answer answer = Report(forger, k, 1);
    EXPECT_EQ(answer.number, 0) << "a reported time ranked";
    const Bytes forged = Rewritten(proofs_[k - 1], [](Proof& p) {
      p.frameCount = 1;
      p.claimedTime = p.start.stageTime;
    });
    EXPECT_EQ(SendProof(forger, forged), 0);
    return answer.time;
  };
  for (int k = 1; k <= kLastStage; ++k) EXPECT_EQ(forge(k), 0) << "a forged time became the record";
  for (int k = 1; k <= kLastStage; ++k) {
    SCOPED_TRACE("stage " + std::to_string(k));
    EXPECT_EQ(Report(player, k, replay_.clears[k - 1].time).number, 0) << "ranked before its proof";
    EXPECT_EQ(SendProof(player, proofs_[k - 1]), 1);
    EXPECT_EQ(Report(player, k, replay_.clears[k - 1].time).number, 1) << "its proven best time";
  }
  for (int k = 1; k < kLastStage; ++k) {
    // The record of the next stage is the real run's.
    EXPECT_EQ(forge(k), replay_.clears[k].time);
  }
  const std::string forgerLink = "href=\"/players/" + std::to_string(forger) + "\"";
  const std::string index = HttpGet(server_.httpPort(), "/").body;
  EXPECT_EQ(CountOf(index, forgerLink), 0) << "a forged clear on the front page";
  for (int k = 1; k <= kLastStage; ++k) {
    SCOPED_TRACE("stage " + std::to_string(k));
    const std::string page = HttpGet(server_.httpPort(), "/stages/" + std::to_string(k)).body;
    EXPECT_EQ(CountOf(page, forgerLink), 0) << "a forged clear on the stage's page";
    EXPECT_EQ(CountOf(page, WatchLink(k, player)), 1);
    EXPECT_EQ(HttpGet(server_.httpPort(), "/api/proofs/" + std::to_string(k) + "/" + std::to_string(forger)).status,
              404);
  }
  ASSERT_EQ(server_.Stop(), 0);
  for (int k = 1; k <= kLastStage; ++k) {
    SCOPED_TRACE("stage " + std::to_string(k));
    EXPECT_EQ(Top(db, k), (std::vector<TopRow>{{1, player, "proven"}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, ProofRecordsTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
