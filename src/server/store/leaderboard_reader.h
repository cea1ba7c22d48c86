// leaderboard_reader.h -- the web side's read-only view of the scores: stage tables and one player's bests.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "server/core/score_protocol.h"
#include "server/store/score_store.h"

// One stretch of a stage's table, fastest first, with ranks as the game hands them out.
struct StagePage {
  int stage = 0;
  std::int64_t players = 0;  // everyone with a best time on the stage
  int offset = 0;
  std::vector<LeaderboardRow> rows;
};

struct PlayerStage {
  bool cleared = false;
  std::uint16_t time = 0;
  std::int64_t rank = 0;
  std::int64_t players = 0;
};

struct PlayerCard {
  std::uint16_t id = 0;
  PlayerStage stages[kStageCount];
};

enum class ReadOutcome : std::uint8_t { Found, NotFound, Failed };

// Each read runs in one read-only transaction on the reader's own connection, so its counts and
// rows agree, and never waits for the protocol's writer. A reader serves one thread at a time.
// A reader whose counts come from outside the transaction (the SQLite store's published ranks)
// can find at End that they moved under the read; the read is then taken again.
class CLeaderboardReader {
 public:
  virtual ~CLeaderboardReader() = default;

  // limit rows of stage's table from offset on (no rows past the end).
  bool ReadStagePage(int stage, int offset, int limit, StagePage* page);
  // The first limit rows and the player count of every stage, all from one snapshot.
  bool ReadStageTops(int limit, StagePage (&pages)[kStageCount]);
  // NotFound for an id nobody holds; a registered player without clears is Found.
  ReadOutcome ReadPlayer(std::uint16_t id, PlayerCard* card);
  // The proof of the player's fastest proven clear of the stage, its wire bytes as they came.
  virtual ReadOutcome ReadProof(int stage, std::uint16_t id, std::vector<std::uint8_t>* bytes) = 0;
  // The schema version the database holds; false when it does not answer.
  virtual bool ReadSchemaVersion(int* version) = 0;
  // A tag of the best times the next read would see, different after every commit that changes
  // them; false when the reader keeps none (nothing read through it is then kept).
  virtual bool ReadVersion(std::int64_t* version) {
    (void)version;
    return false;
  }
  // True when the database answers.
  bool Ping() {
    int version = 0;
    return ReadSchemaVersion(&version) && version > 0;
  }

  // Reads that run longer than this are cut off and fail.
  static constexpr std::chrono::milliseconds kReadDeadline{1000};

 protected:
  // attempt counts from 0; the last of kReadAttempts must not be refused by End.
  virtual bool Begin(int attempt) = 0;
  // Ends the transaction; false when its counts and rows may disagree and the read must be taken again.
  virtual bool End() = 0;
  static constexpr int kReadAttempts = 3;
  virtual bool CountStage(int stage, std::int64_t* count) = 0;
  // Best times on the stage strictly faster than time: the store's rank count (score_rules.h).
  virtual bool CountFaster(int stage, int time, std::int64_t* count) = 0;
  // Rows in table order (time, then id) with userId and time filled; ranks are set by the caller.
  virtual bool ReadRows(int stage, int offset, int limit, std::vector<LeaderboardRow>* rows) = 0;
  virtual bool PlayerExists(std::uint16_t id, bool* exists) = 0;
  // Best time per stage, -1 where the player has none.
  virtual bool ReadPlayerTimes(std::uint16_t id, int (&times)[kStageCount]) = 0;
  // The card's stages (card holds the id, every stage uncleared) and whether the id is held: by
  // default from the calls above, a read for each count.
  virtual bool ReadCard(std::uint16_t id, bool* exists, PlayerCard* card);

 private:
  bool ReadPageInTransaction(int stage, int offset, int limit, StagePage* page);
  ReadOutcome ReadPlayerInTransaction(std::uint16_t id, PlayerCard* card);
  // Runs read in a transaction, again while End refuses it; false when a Begin or the read fails.
  template <typename Read>
  bool InTransaction(Read read);
};
