// sqlite_store.cpp -- the embedded score store: one SQLite file in WAL mode, one transaction per batch.
#include "server/sqlite_store.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "server/score_rules.h"

namespace {

// Each entry brings the schema from version i to i + 1; entries are never edited once shipped.
constexpr const char* kMigrations[] = {
    "CREATE TABLE players("
    "  id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 65535),"
    "  registered_at INTEGER NOT NULL);"
    "CREATE TABLE clears("
    "  seq INTEGER PRIMARY KEY,"
    "  player_id INTEGER NOT NULL REFERENCES players(id),"
    "  stage INTEGER NOT NULL CHECK (stage BETWEEN 1 AND 14),"
    "  time INTEGER NOT NULL CHECK (time BETWEEN 0 AND 60000),"
    "  cleared_at INTEGER NOT NULL);"
    "CREATE TABLE best_times("
    "  player_id INTEGER NOT NULL REFERENCES players(id),"
    "  stage INTEGER NOT NULL CHECK (stage BETWEEN 1 AND 14),"
    "  time INTEGER NOT NULL CHECK (time BETWEEN 0 AND 60000),"
    "  PRIMARY KEY (player_id, stage));"
    "CREATE INDEX best_times_by_stage ON best_times(stage, time);",
    // Best times of 0 came from two goals touched in one frame, never from play.
    "DELETE FROM best_times WHERE time = 0;",
};
// The number of entries, so appending a migration raises the version by itself. The two above make
// it 2.
constexpr int kSchemaVersion = static_cast<int>(sizeof(kMigrations) / sizeof(kMigrations[0]));

// Indexed by Statement, so the order must follow that enum; a shifted entry would be run under
// another statement's name.
constexpr const char* kStatementText[] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    // The id comes from the ids held in memory, so registering costs the same at any fill.
    "INSERT INTO players(id, registered_at) VALUES (?1, ?2)",
    "INSERT INTO clears(player_id, stage, time, cleared_at) VALUES (?1, ?2, ?3, ?4)",
    nullptr,  // the many-row insert, written out in Open
    // Most clears do not beat the player's best: those leave the row, its index and the sync alone.
    "INSERT INTO best_times(player_id, stage, time) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (player_id, stage) DO UPDATE SET time = excluded.time WHERE excluded.time < best_times.time",
    "SELECT id FROM players",
    "SELECT player_id, stage, time FROM best_times",
    "SELECT player_id, time, (SELECT COUNT(*) FROM best_times f WHERE f.stage = b.stage AND f.time < b.time) + 1 "
    "FROM best_times b WHERE stage = ?1 ORDER BY time, player_id LIMIT ?2",
};

constexpr auto kCheckpointInterval = std::chrono::milliseconds(500);
constexpr int kBusyTimeoutMs = 5000;

std::int64_t NowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Runs one or more statements, stopping at the first that fails. error may be null, as for a
// rollback that must not replace the message of the failure before it.
bool Exec(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    if (error != nullptr) {
      *error = message != nullptr ? message : sqlite3_errmsg(db);
    }
    sqlite3_free(message);
    return false;
  }
  return true;
}

// An empty table reads as version 0, so a new file gets all migrations; a failed step is told
// apart from a missing row.
bool ReadSchemaVersion(sqlite3* db, int* version, std::string* error) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT version FROM schema_version", -1, &statement, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  const int rc = sqlite3_step(statement);
  *version = rc == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
  sqlite3_finalize(statement);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  return true;
}

// Brings the file to kSchemaVersion in one transaction, so a crash mid-way leaves the old schema.
bool Migrate(sqlite3* db, std::string* error) {
  // Takes the write lock before the version is read, so two processes starting on one file cannot
  // both migrate it from the same version.
  if (!Exec(db, "BEGIN IMMEDIATE", error)) {
    return false;
  }
  int version = 0;
  bool ok = Exec(db, "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)", error) &&
            ReadSchemaVersion(db, &version, error);
  if (ok && version > kSchemaVersion) {
    char text[128];
    std::snprintf(text, sizeof text, "database schema %d is newer than this server's %d", version, kSchemaVersion);
    *error = text;
    ok = false;
  }
  // Entry step leads to version step + 1: a file at version 1 runs only entry 1, a new file runs
  // entries 0 and 1.
  for (int step = version; ok && step < kSchemaVersion; ++step) {
    ok = Exec(db, kMigrations[step], error);
  }
  if (ok && version < kSchemaVersion) {
    char sql[96];
    std::snprintf(sql, sizeof sql, "DELETE FROM schema_version; INSERT INTO schema_version VALUES (%d)", kSchemaVersion);
    ok = Exec(db, sql, error);
  }
  if (!ok) {
    Exec(db, "ROLLBACK", nullptr);
    return false;
  }
  return Exec(db, "COMMIT", error);
}

}  // namespace

// The order matters: the checkpoint thread is joined before the final checkpoint, and statements
// are finalized before sqlite3_close, which refuses to close while one remains.
CSqliteScoreStore::~CSqliteScoreStore() {
  if (checkpointer_.joinable()) {
    {
      // Set under the mutex, so the thread cannot test stopping_, miss the change and then sleep
      // through the notify.
      std::lock_guard<std::mutex> lock(checkpointMutex_);
      stopping_ = true;
    }
    checkpointWake_.notify_all();
    checkpointer_.join();
  }
  for (sqlite3_stmt*& statement : statements_) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  if (db_ != nullptr) {
    // Leave a tidy file behind: everything in the main database, an empty journal.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

// Each stage needs the one before: settings, schema, statements that name its tables, then the
// copy in memory read through those statements. On failure, what was opened is left for the
// destructor to release.
bool CSqliteScoreStore::Open(const std::string& path, std::string* error) {
  path_ = path;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    *error = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // WAL with a full sync on every commit: a clear is on disk before its reply leaves.
  // Checkpoints are ours to run, off the reply path.
  if (!Exec(db_, "PRAGMA journal_mode = WAL", error) || !Exec(db_, "PRAGMA synchronous = FULL", error) ||
      !Exec(db_, "PRAGMA foreign_keys = ON", error) || !Exec(db_, "PRAGMA wal_autocheckpoint = 0", error) ||
      !Migrate(db_, error)) {
    return false;
  }
  std::string insertClears = "INSERT INTO clears(player_id, stage, time, cleared_at) VALUES ";
  // Parameter 1 is the batch's time, shared by all rows; each row adds three of its own. Row 0
  // becomes (?2, ?3, ?4, ?1) and row 1 (?5, ?6, ?7, ?1), the numbers InsertPendingClears binds.
  for (int row = 0; row < kClearsPerInsert; ++row) {
    char values[48];
    std::snprintf(values, sizeof values, "%s(?%d, ?%d, ?%d, ?%d)", row == 0 ? "" : ", ", row * 3 + 2, row * 3 + 3,
                  row * 3 + 4, 1);
    insertClears += values;
  }
  for (int i = 0; i < kStatementCount; ++i) {
    const char* text = i == kInsertClears ? insertClears.c_str() : kStatementText[i];
    if (sqlite3_prepare_v3(db_, text, -1, SQLITE_PREPARE_PERSISTENT, &statements_[i], nullptr) !=
        SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      return false;
    }
  }
  if (!LoadFromFile()) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  // Started last, so no failed return above leaves a thread running.
  checkpointer_ = std::thread([this] { RunCheckpoints(); });
  return true;
}

// Rebuilds ids_, best_, atOrBelow_ and record_ from the file. It runs in Open and again after a
// failed batch, so it empties each one before filling it.
bool CSqliteScoreStore::LoadFromFile() {
  ids_.Clear();
  sqlite3_stmt* players = statements_[kAllPlayers];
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
  // One entry per player and stage, holding time + 1 so that 0 can mean no best time: a best of
  // 500 is stored as 501. Id 0 has a row too, unused, which saves an offset.
  best_.assign(static_cast<std::size_t>(kHighestUserId + 1) * kStageCount, 0);
  atOrBelow_.assign(static_cast<std::size_t>(kStageCount + 1) * (kTimeSlots + 1), 0);
  for (std::int32_t& record : record_) {
    record = -1;
  }
  sqlite3_stmt* statement = statements_[kAllBestTimes];
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    const int id = sqlite3_column_int(statement, 0);
    const int stage = sqlite3_column_int(statement, 1);
    const int time = sqlite3_column_int(statement, 2);
    // The schema's checks keep these in range; a row outside them is skipped, never indexed.
    if (id < 1 || id > kHighestUserId || stage < 1 || stage > kStageCount || time < 0 || time > kLongestClearTime) {
      continue;
    }
    best_[static_cast<std::size_t>(id) * kStageCount + static_cast<std::size_t>(stage - 1)] =
        static_cast<std::uint16_t>(time + 1);
    CountBest(stage, time, 1);
  }
  sqlite3_reset(statement);
  return rc == SQLITE_DONE;
}

// Adds delta to the count of players whose best on this stage is time. Each stage has a binary
// indexed tree, with a time kept at index time + 1; adding the lowest set bit visits each node
// whose range covers that index. Time 4 touches 5, 6, 8, 16 and so on up to kTimeSlots. A delta of
// -1 wraps as unsigned and so subtracts one.
void CSqliteScoreStore::CountBest(int stage, int time, int delta) {
  std::uint32_t* tree = atOrBelow_.data() + static_cast<std::size_t>(stage) * (kTimeSlots + 1);
  for (int i = time + 1; i <= kTimeSlots; i += i & -i) {
    tree[i] += static_cast<std::uint32_t>(delta);
  }
  if (delta > 0 && (record_[stage] < 0 || time < record_[stage])) {
    record_[stage] = time;  // best times only ever improve, so the record only ever falls
  }
}

// Sums the nodes that cover the times 0 to time - 1, so equal times are not counted. For time 6
// these are node 6, with times 4 and 5, and node 4, with times 0 to 3.
std::int64_t CSqliteScoreStore::CountFaster(int stage, int time) const {
  const std::uint32_t* tree = atOrBelow_.data() + static_cast<std::size_t>(stage) * (kTimeSlots + 1);
  std::int64_t count = 0;
  for (int i = time; i > 0; i -= i & -i) {  // tree index time holds the times below it
    count += tree[i];
  }
  return count;
}

// Gives 0 both for a stage out of range and for one without a best time.
std::uint16_t CSqliteScoreStore::RecordTime(int stage) const {
  return stage >= 1 && stage <= kStageCount && record_[stage] >= 0 ? static_cast<std::uint16_t>(record_[stage]) : 0;
}

// Uses a connection of its own, because db_ is opened without SQLite's mutexes and must not be
// used by two threads at once.
void CSqliteScoreStore::RunCheckpoints() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "quolva-server: checkpoint connection failed: %s\n", db ? sqlite3_errmsg(db) : "no memory");
    sqlite3_close(db);
    return;
  }
  sqlite3_busy_timeout(db, 0);
  std::unique_lock<std::mutex> lock(checkpointMutex_);
  while (!stopping_) {
    checkpointWake_.wait_for(lock, kCheckpointInterval, [this] { return stopping_; });
    if (stopping_) {
      break;
    }
    // Unlocked during the checkpoint, so the destructor can set stopping_ meanwhile.
    lock.unlock();
    // PASSIVE never waits for the writer, so the reply path never waits for it either.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    lock.lock();
  }
  sqlite3_close(db);
}

// Runs a bound statement to its end, dropping rows, then resets it and clears its bindings for the
// next use. Only SQLITE_DONE counts as success.
bool CSqliteScoreStore::Step(Statement which) {
  sqlite3_stmt* statement = statements_[which];
  int rc = sqlite3_step(statement);
  while (rc == SQLITE_ROW) {
    rc = sqlite3_step(statement);
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc == SQLITE_DONE;
}

// Writes the clears gathered so far: a full set in one statement, a remainder row by row.
bool CSqliteScoreStore::InsertPendingClears() {
  const int count = pendingCount_;
  pendingCount_ = 0;
  // The many-row statement has a fixed number of rows, so a smaller set cannot use it; an empty
  // one writes nothing and succeeds.
  if (count == kClearsPerInsert) {
    sqlite3_stmt* insert = statements_[kInsertClears];
    sqlite3_bind_int64(insert, 1, batchSeconds_);
    for (int row = 0; row < count; ++row) {
      sqlite3_bind_int(insert, row * 3 + 2, pending_[row].id);
      sqlite3_bind_int(insert, row * 3 + 3, pending_[row].stage);
      sqlite3_bind_int(insert, row * 3 + 4, pending_[row].time);
    }
    return Step(kInsertClears);
  }
  sqlite3_stmt* insert = statements_[kInsertClear];
  for (int row = 0; row < count; ++row) {
    sqlite3_bind_int(insert, 1, pending_[row].id);
    sqlite3_bind_int(insert, 2, pending_[row].stage);
    sqlite3_bind_int(insert, 3, pending_[row].time);
    sqlite3_bind_int64(insert, 4, batchSeconds_);
    if (!Step(kInsertClear)) {
      return false;
    }
  }
  return true;
}

// Answers one request inside the open transaction. False means the database failed and the whole
// batch must be rolled back; a request that gets no reply still returns true, so the others can
// commit.
bool CSqliteScoreStore::Answer(const ScoreRequest& request, ScoreAnswer* answer) {
  *answer = ScoreAnswer{};
  if (request.kind == RequestKind::Hello) {
    // Id 0 and an id the store does not know both go on to ask for a new one.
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
    sqlite3_stmt* insert = statements_[kRegister];
    sqlite3_bind_int(insert, 1, id);
    sqlite3_bind_int64(insert, 2, batchSeconds_);
    if (!Step(kRegister)) {
      return false;
    }
    // Added at once, so the next hello in this batch is not given the same id.
    ids_.Add(id);
    SetNewIdAnswer(id, answer);
    return true;
  }

  if (IsFreshStartReport(request)) {
    SetResultAnswer(0, RecordTime(1), answer);
    return true;
  }
  // A clear from an unknown id is still ranked below, but nothing is stored for it.
  if (request.userId != 0 && ids_.Contains(request.userId)) {
    // The clear can wait without breaking the foreign key, because a player registered earlier in
    // this batch was inserted straight away. Flushing at kClearsPerInsert keeps the index inside
    // pending_.
    pending_[pendingCount_++] = {request.userId, request.clearedStage, request.clearTime};
    if (pendingCount_ == kClearsPerInsert && !InsertPendingClears()) {
      return false;
    }
    std::uint16_t& best = best_[static_cast<std::size_t>(request.userId) * kStageCount +
                                static_cast<std::size_t>(request.clearedStage - 1)];
    // best holds time + 1: with 501 stored the best is 500, so 499 improves on it and another 500
    // does not.
    if (CountsAsBestTime(request.clearTime) && (best == 0 || request.clearTime < best - 1)) {
      sqlite3_stmt* upsert = statements_[kUpsertBest];
      sqlite3_bind_int(upsert, 1, request.userId);
      sqlite3_bind_int(upsert, 2, request.clearedStage);
      sqlite3_bind_int(upsert, 3, request.clearTime);
      if (!Step(kUpsertBest)) {
        return false;
      }
      // A player counts once per stage, so the old time leaves the tree as the new one enters.
      if (best != 0) {
        CountBest(request.clearedStage, best - 1, -1);
      }
      CountBest(request.clearedStage, request.clearTime, 1);
      best = static_cast<std::uint16_t>(request.clearTime + 1);
    }
  }
  // Counted after the update, so earlier clears in this batch take part. So does the player's own
  // better time: with a best of 500, a clear of 600 has at least one faster.
  const std::int64_t faster = CountFaster(request.clearedStage, request.clearTime);
  SetResultAnswer(RankFromFasterCount(faster), RecordTime(request.nextStage), answer);
  return true;
}

// Runs all requests in one transaction, matching answers by index, and returns true only once it
// is committed. After false, answers may be partly filled and must not be sent.
bool CSqliteScoreStore::AnswerBatch(std::span<const ScoreRequest> requests, std::span<ScoreAnswer> answers) {
  if (requests.size() > answers.size()) {
    return false;
  }
  if (!Step(kBegin)) {
    std::fprintf(stderr, "quolva-server: batch of %zu rolled back: %s\n", requests.size(), sqlite3_errmsg(db_));
    return false;
  }
  batchSeconds_ = NowSeconds();
  pendingCount_ = 0;
  bool ok = true;
  for (std::size_t i = 0; ok && i < requests.size(); ++i) {
    ok = Answer(requests[i], &answers[i]);
  }
  // Clears short of a full set are still waiting and must be written before the commit.
  ok = ok && InsertPendingClears();
  // With synchronous FULL the commit returns only once the journal is on disk.
  if (ok && Step(kCommit)) {
    return true;
  }
  std::fprintf(stderr, "quolva-server: batch of %zu rolled back: %s\n", requests.size(), sqlite3_errmsg(db_));
  // Some errors, a full disk among them, can make SQLite roll back by itself; a ROLLBACK would
  // then fail for want of a transaction.
  if (!sqlite3_get_autocommit(db_)) {
    Step(kRollback);
  }
  // The batch's ids and best times went into memory as it ran; take them back by reading the file again.
  if (!LoadFromFile()) {
    std::fprintf(stderr, "quolva-server: cannot reload ids and best times: %s\n", sqlite3_errmsg(db_));
  }
  return false;
}

// Reads the tables through db_, so it must not run at the same time as a batch. Rank is one more
// than the number of faster players: times 500, 500 and 600 rank 1, 1 and 3.
bool CSqliteScoreStore::ReadLeaderboard(int stage, int limit, std::vector<LeaderboardRow>* rows) {
  rows->clear();
  sqlite3_stmt* statement = statements_[kLeaderboard];
  sqlite3_bind_int(statement, 1, stage);
  sqlite3_bind_int(statement, 2, limit);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    LeaderboardRow row;
    row.userId = static_cast<std::uint16_t>(sqlite3_column_int(statement, 0));
    row.time = static_cast<std::uint16_t>(sqlite3_column_int(statement, 1));
    row.rank = static_cast<int>(sqlite3_column_int64(statement, 2));
    rows->push_back(row);
  }
  sqlite3_reset(statement);
  return rc == SQLITE_DONE;
}
