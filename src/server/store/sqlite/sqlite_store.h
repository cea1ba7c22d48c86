// sqlite_store.h -- the embedded score store: one SQLite file in WAL mode, one transaction per batch.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/store/best_time_index.h"
#include "server/store/registered_ids.h"
#include "server/store/score_store.h"
#include "server/store/sqlite/sqlite_checkpointer.h"
#include "server/store/sqlite/sqlite_statements.h"

// Answers each batch in one transaction on one connection, with the registered ids and best times
// held in memory beside the file so that neither a registration, a rank nor a record needs a query.
//
// Invariants:
// - this server is the file's only writer, so the ids and best times in memory are exactly the
//   file's between batches; a batch that rolls back reloads them from the file;
// - every change of a batch is durable (synchronous FULL) before AnswerBatch returns true;
// - the clears of a batch not yet inserted never number kClearsPerInsert or more;
// - the published ranks (shared with readers of the same file in this process) count the best
//   times of the last durable commit, tagged with its newest clear; they change only after a commit;
// - the checkpointer thread copies the journal into the file; the store itself copies only the
//   journal's last stretch, before a batch, once the journal has grown long (CopyJournalTail).
class CSqliteScoreStore final : public CScoreStore {
 public:
  explicit CSqliteScoreStore(RankPolicy policy = RankPolicy::kAll) : policy_(policy) {}
  ~CSqliteScoreStore() override;
  CSqliteScoreStore(const CSqliteScoreStore&) = delete;
  CSqliteScoreStore& operator=(const CSqliteScoreStore&) = delete;

  // Opens or creates the file, migrates its schema and starts the checkpoint thread.
  bool Open(const std::string& path, std::string* error);

  bool AnswerBatch(std::span<const ScoreRequest> requests, std::span<ScoreAnswer> answers) override;
  bool ReadLeaderboard(int stage, int limit, std::vector<LeaderboardRow>* rows) override;

 private:
  struct PendingClear {
    std::uint16_t id;
    std::int16_t stage;
    std::uint16_t time;
  };

  // SQLite's WAL hook: runs after each commit of the store's connection with the journal's frames.
  static int OnCommit(void* self, sqlite3* db, const char* schema, int frames);
  void CopyJournalTail();
  bool Answer(const ScoreRequest& request, ScoreAnswer* answer);
  bool AnswerProof(const ScoreRequest& request, ScoreAnswer* answer);
  // The clear enters the best times when it beats the player's own (rows and memory both).
  bool OfferBestTime(std::uint16_t id, std::int16_t stage, std::uint16_t time);
  bool InsertPendingClears();
  bool LoadFromFile();  // the registered ids and best times, after opening and after a rollback
  bool ReadLastClear(std::int64_t* seq);

  RankPolicy policy_;
  sqlite3* db_ = nullptr;
  CSqliteStatements statements_;

  CRegisteredIds ids_;
  CBestTimeIndex bestTimes_;
  // Clears of the batch being answered that still wait for their insert, and the batch's clock.
  PendingClear pending_[kClearsPerInsert] = {};
  int pendingCount_ = 0;
  std::int64_t batchSeconds_ = 0;
  std::int64_t batchLastClear_ = 0;  // the newest clear stored by the batch; 0: none yet

  std::string path_;
  std::shared_ptr<CPublishedRanks> published_ = std::make_shared<CPublishedRanks>();

  int journalFrames_ = 0;  // after the last commit
  int tailCopiedAt_ = 0;   // the journal's frames when CopyJournalTail last copied all of it; 0: none
  CSqliteCheckpointer checkpointer_;
};
