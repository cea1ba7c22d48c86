// sqlite_store.cpp -- the embedded score store: one SQLite file in WAL mode, one transaction per batch.
#include "server/store/sqlite/sqlite_store.h"

#include <cassert>
#include <cstdio>
#include <ctime>

#include "server/core/server_log.h"
#include "server/core/server_stats.h"
#include "server/store/score_rules.h"
#include "server/store/sqlite/sqlite_schema.h"

namespace {

constexpr int kBusyTimeoutMs = 5000;
// About 4 MB of 4 KiB pages: where SQLite's own checkpoint would run.
constexpr int kLongJournalFrames = 1000;

std::int64_t NowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

CSqliteScoreStore::~CSqliteScoreStore() {
  if (!path_.empty()) {
    UnsharePublishedRanks(path_, published_.get());
  }
  checkpointer_.Stop();
  statements_.Finalize();
  if (db_ != nullptr) {
    // Leave a tidy file behind: everything in the main database, an empty journal.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

bool CSqliteScoreStore::Open(const std::string& path, std::string* error) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    *error = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // WAL with a full sync on every commit: a clear is on disk before its reply leaves.
  // Checkpoints are ours to run, off the reply path (the WAL hook below takes the place of SQLite's).
  if (!ExecSqlite(db_, "PRAGMA journal_mode = WAL", error) || !ExecSqlite(db_, "PRAGMA synchronous = FULL", error) ||
      !ExecSqlite(db_, "PRAGMA foreign_keys = ON", error) || !ExecSqlite(db_, "PRAGMA wal_autocheckpoint = 0", error) ||
      !MigrateSqliteSchema(db_, error) || !statements_.Prepare(db_, error)) {
    return false;
  }
  std::int64_t lastClear = 0;
  if (!LoadFromFile() || !ReadLastClear(&lastClear)) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  bestTimes_.PublishAll(*published_, lastClear);
  path_ = path;
  SharePublishedRanks(path_, published_);
  sqlite3_wal_hook(db_, &CSqliteScoreStore::OnCommit, this);
  checkpointer_.Start(path);
  return true;
}

int CSqliteScoreStore::OnCommit(void* self, sqlite3*, const char*, int frames) {
  auto* store = static_cast<CSqliteScoreStore*>(self);
  // A commit writes a handful of frames, so a journal shorter than the one copied whole was started over.
  if (store->tailCopiedAt_ > 0 && frames < store->tailCopiedAt_) {
    CountCheckpoint(CheckpointKind::Restart);
    LogJournalRestart(store->tailCopiedAt_);
    store->tailCopiedAt_ = 0;
  }
  store->journalFrames_ = frames;
  return SQLITE_OK;
}

// SQLite starts the journal over only at a commit that finds all of it copied into the file. Under
// a stream that never pauses there is always a newer commit than the checkpointer's last copy, so
// the journal would grow until the stream stops. Once it is long, the committer copies what the
// checkpointer has not yet (the commits since its last look, about a quarter second's, and one sync
// of the file; PASSIVE: it waits for no reader and not for the checkpointer), and the commit that
// follows starts the journal over. A web read still in the old journal puts that off to a later batch.
void CSqliteScoreStore::CopyJournalTail() {
  int frames = 0;
  int copied = 0;
  // Busy: the checkpointer is copying just now, and the next batch tries again. Any other failure
  // is the checkpointer's to report.
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied) == SQLITE_OK &&
      frames > 0 && copied == frames) {
    tailCopiedAt_ = frames;
  }
}

bool CSqliteScoreStore::LoadFromFile() {
  ids_.Clear();
  sqlite3_stmt* players = statements_[SqliteStatement::kAllPlayers];
  int rc;
  while ((rc = sqlite3_step(players)) == SQLITE_ROW) {
    const int id = sqlite3_column_int(players, 0);
    if (id >= 1 && id <= kHighestUserId) {
      ids_.Add(static_cast<std::uint16_t>(id));
    }
  }
  sqlite3_reset(players);
  if (rc != SQLITE_DONE) {
    return false;
  }
  bestTimes_.Clear();
  sqlite3_stmt* statement = statements_[SqliteStatement::kAllBestTimes];
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    const int id = sqlite3_column_int(statement, 0);
    const int stage = sqlite3_column_int(statement, 1);
    const int time = sqlite3_column_int(statement, 2);
    // The schema's checks keep these in range; a row outside them is skipped, never indexed.
    if (id < 1 || id > kHighestUserId || stage < 1 || stage > kStageCount || time < 0 || time > kLongestClearTime) {
      continue;
    }
    // The primary key holds one row per player and stage, so each is the first seen there.
    bestTimes_.LoadBest(static_cast<std::uint16_t>(id), stage, time);
  }
  sqlite3_reset(statement);
  return rc == SQLITE_DONE;
}

bool CSqliteScoreStore::ReadLastClear(std::int64_t* seq) {
  sqlite3_stmt* statement = statements_[SqliteStatement::kLastClear];
  const int rc = sqlite3_step(statement);
  *seq = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
  sqlite3_reset(statement);
  return rc == SQLITE_ROW;
}

// Writes the clears gathered so far: a full set in one statement, a remainder row by row.
bool CSqliteScoreStore::InsertPendingClears() {
  const int count = pendingCount_;
  pendingCount_ = 0;
  if (count == kClearsPerInsert) {
    sqlite3_stmt* insert = statements_[SqliteStatement::kInsertClears];
    sqlite3_bind_int64(insert, 1, batchSeconds_);
    for (int row = 0; row < count; ++row) {
      sqlite3_bind_int(insert, row * 3 + 2, pending_[row].id);
      sqlite3_bind_int(insert, row * 3 + 3, pending_[row].stage);
      sqlite3_bind_int(insert, row * 3 + 4, pending_[row].time);
    }
    if (!statements_.Step(SqliteStatement::kInsertClears)) {
      return false;
    }
    batchLastClear_ = sqlite3_last_insert_rowid(db_);
    return true;
  }
  sqlite3_stmt* insert = statements_[SqliteStatement::kInsertClear];
  for (int row = 0; row < count; ++row) {
    sqlite3_bind_int(insert, 1, pending_[row].id);
    sqlite3_bind_int(insert, 2, pending_[row].stage);
    sqlite3_bind_int(insert, 3, pending_[row].time);
    sqlite3_bind_int64(insert, 4, batchSeconds_);
    if (!statements_.Step(SqliteStatement::kInsertClear)) {
      return false;
    }
    batchLastClear_ = sqlite3_last_insert_rowid(db_);
  }
  return true;
}

bool CSqliteScoreStore::OfferBestTime(std::uint16_t id, std::int16_t stage, std::uint16_t time) {
  if (!CountsAsBestTime(time) || !bestTimes_.Beats(id, stage, time)) {
    return true;
  }
  sqlite3_stmt* upsert = statements_[SqliteStatement::kUpsertBest];
  sqlite3_bind_int(upsert, 1, id);
  sqlite3_bind_int(upsert, 2, stage);
  sqlite3_bind_int(upsert, 3, time);
  if (!statements_.Step(SqliteStatement::kUpsertBest)) {
    return false;
  }
  bestTimes_.SetBest(id, stage, time);
  return true;
}

// A proven clear: its proof kept when it is the player's fastest proven one, and its time a best
// time under either policy. The reply says proven whether or not anything was kept.
bool CSqliteScoreStore::AnswerProof(const ScoreRequest& request, ScoreAnswer* answer) {
  SetProofAnswer(request.clearedStage, answer);
  const std::uint16_t time = ProvenBestTime(request.clearTime);
  if (!ids_.Contains(request.userId) || !CountsAsBestTime(time) || request.proof == nullptr) {
    return true;
  }
  sqlite3_stmt* upsert = statements_[SqliteStatement::kUpsertProof];
  sqlite3_bind_int(upsert, 1, request.userId);
  sqlite3_bind_int(upsert, 2, request.clearedStage);
  sqlite3_bind_int(upsert, 3, time);
  sqlite3_bind_blob(upsert, 4, request.proof, request.proofLength, SQLITE_STATIC);
  return statements_.Step(SqliteStatement::kUpsertProof) &&
         OfferBestTime(request.userId, request.clearedStage, time);
}

bool CSqliteScoreStore::Answer(const ScoreRequest& request, ScoreAnswer* answer) {
  *answer = ScoreAnswer{};
  if (request.kind == RequestKind::Proof) {
    return AnswerProof(request, answer);
  }
  if (request.kind == RequestKind::Hello) {
    if (request.userId != 0 && ids_.Contains(request.userId)) {
      SetIdAnswer(request.userId, answer);
      return true;
    }
    if (!request.mayTakeNewId) {
      return true;  // no reply, as when every id is taken
    }
    const std::uint16_t id = ids_.LowestFree();
    if (id == 0) {
      return true;  // every id taken: no reply
    }
    sqlite3_stmt* insert = statements_[SqliteStatement::kRegister];
    sqlite3_bind_int(insert, 1, id);
    sqlite3_bind_int64(insert, 2, batchSeconds_);
    if (!statements_.Step(SqliteStatement::kRegister)) {
      return false;
    }
    ids_.Add(id);
    SetNewIdAnswer(id, answer);
    return true;
  }

  if (IsFreshStartReport(request)) {
    SetResultAnswer(0, bestTimes_.RecordTime(1), answer);
    return true;
  }
  if (request.userId != 0 && ids_.Contains(request.userId)) {
    assert(pendingCount_ < kClearsPerInsert && "a full set of clears is inserted as soon as it fills");
    pending_[pendingCount_++] = {request.userId, request.clearedStage, request.clearTime};
    if (pendingCount_ == kClearsPerInsert && !InsertPendingClears()) {
      return false;
    }
    if (RanksReportedClears(policy_) && !OfferBestTime(request.userId, request.clearedStage, request.clearTime)) {
      return false;
    }
  }
  if (!RanksReportedClears(policy_)) {
    // A reported time never ranks: the number is the rank of the player's proven best, 0 for none.
    const int best = request.userId != 0 ? bestTimes_.BestOf(request.userId, request.clearedStage) : -1;
    const std::int16_t number = best < 0 ? 0 : RankFromFasterCount(bestTimes_.CountFaster(request.clearedStage, best));
    SetResultAnswer(number, bestTimes_.RecordTime(request.nextStage), answer);
    return true;
  }
  const std::int64_t faster = bestTimes_.CountFaster(request.clearedStage, request.clearTime);
  SetResultAnswer(RankFromFasterCount(faster), bestTimes_.RecordTime(request.nextStage), answer);
  return true;
}

bool CSqliteScoreStore::AnswerBatch(std::span<const ScoreRequest> requests, std::span<ScoreAnswer> answers) {
  if (requests.size() > answers.size()) {
    return false;
  }
  if (journalFrames_ >= kLongJournalFrames) {
    CopyJournalTail();
  }
  if (!statements_.Step(SqliteStatement::kBegin)) {
    std::fprintf(stderr, "quolva-server: batch of %zu rolled back: %s\n", requests.size(), sqlite3_errmsg(db_));
    return false;
  }
  batchSeconds_ = NowSeconds();
  pendingCount_ = 0;
  batchLastClear_ = 0;
  bestTimes_.ForgetMoves();
  bool ok = true;
  for (std::size_t i = 0; ok && i < requests.size(); ++i) {
    ok = Answer(requests[i], &answers[i]);
  }
  ok = ok && InsertPendingClears();
  // With synchronous FULL the commit returns only once the journal is on disk.
  if (ok && statements_.Step(SqliteStatement::kCommit)) {
    // A batch of proofs alone stores no clear, yet under proven-only ranking it moves best times:
    // those moves are published too, under the tag the file still carries.
    if (batchLastClear_ != 0 || bestTimes_.HasMoves()) {
      const std::int64_t tag = batchLastClear_ != 0 ? batchLastClear_ : published_->Version();
      published_->BeginChange();
      bestTimes_.PublishMoves(*published_);
      published_->EndChange(tag);
    }
    return true;
  }
  std::fprintf(stderr, "quolva-server: batch of %zu rolled back: %s\n", requests.size(), sqlite3_errmsg(db_));
  if (!sqlite3_get_autocommit(db_)) {
    statements_.Step(SqliteStatement::kRollback);
  }
  // The batch's ids and best times went into memory as it ran; take them back by reading the file again.
  if (!LoadFromFile()) {
    std::fprintf(stderr, "quolva-server: cannot reload ids and best times: %s\n", sqlite3_errmsg(db_));
  }
  return false;
}

// Between batches the best times in memory are exactly the file's, so they rank its rows.
bool CSqliteScoreStore::ReadLeaderboard(int stage, int limit, std::vector<LeaderboardRow>* rows) {
  return ReadRankedRows(
      0,
      [&](std::vector<LeaderboardRow>* out) {
        return ReadSqliteStageRows(statements_[SqliteStatement::kStageRows], stage, 0, limit, out);
      },
      [&](int time, std::int64_t* count) {
        *count = bestTimes_.CountFaster(stage, time);
        return true;
      },
      rows);
}
