// sqlite_checkpointer.cpp -- the SQLite store's checkpoint thread: open its own connection, checkpoint, stop.
#include "server/store/sqlite/sqlite_checkpointer.h"

#include <cassert>
#include <filesystem>
#include <system_error>

#include "server/core/server_log.h"
#include "server/core/server_stats.h"

namespace {

constexpr auto kCheckpointInterval = std::chrono::milliseconds(250);
// How long no commit must come before a large journal file is cut.
constexpr auto kQuietSpell = std::chrono::seconds(1);
// A journal file smaller than this is left as it is: SQLite writes it over from its start, which is
// quicker than growing a cut file again, so a light stream of clears never has its journal cut.
constexpr long long kSmallJournalBytes = 1 << 20;

}  // namespace

void CSqliteCheckpointer::Start(const std::string& path) {
  assert(!thread_.Running() && "one checkpoint thread per store");
  path_ = path;
  thread_.Start([this] { Run(); });
}

void CSqliteCheckpointer::Stop() { thread_.Stop(); }

void CSqliteCheckpointer::Run() {
  if (Open()) {
    while (thread_.SleepUntil(std::chrono::steady_clock::now() + kCheckpointInterval)) {
      Look();
    }
  }
  Close();
}

bool CSqliteCheckpointer::Open() {
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    LogCheckpointFailure(db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
    return false;
  }
  // Never wait: the writer holds its lock only for a commit, a web read its snapshot only for a
  // page, and the next look comes soon.
  sqlite3_busy_timeout(db_, 0);
  // A connection learns that the file is in WAL mode only when it first reads it; until then a
  // checkpoint finds no journal, does nothing and still reports success. Reading the data version
  // here opens the journal for every checkpoint after.
  if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &dataVersion_, nullptr) != SQLITE_OK ||
      !ReadDataVersion(&lastDataVersion_)) {
    LogCheckpointFailure(sqlite3_errmsg(db_));
    return false;
  }
  lastCommitSeen_ = std::chrono::steady_clock::now();
  return true;
}

void CSqliteCheckpointer::Close() {
  sqlite3_finalize(dataVersion_);
  dataVersion_ = nullptr;
  sqlite3_close(db_);
  db_ = nullptr;
}

bool CSqliteCheckpointer::ReadDataVersion(std::int64_t* version) {
  const int rc = sqlite3_step(dataVersion_);
  if (rc == SQLITE_ROW) {
    *version = sqlite3_column_int64(dataVersion_, 0);
  }
  sqlite3_reset(dataVersion_);
  return rc == SQLITE_ROW;
}

void CSqliteCheckpointer::Fail() {
  if (!failing_) {
    LogCheckpointFailure(sqlite3_errmsg(db_));
  }
  failing_ = true;
}

void CSqliteCheckpointer::Look() {
  std::int64_t version = 0;
  if (!ReadDataVersion(&version)) {
    Fail();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  const bool committed = version != lastDataVersion_;
  if (committed) {
    lastDataVersion_ = version;
    lastCommitSeen_ = now;
  }
  int frames = 0;
  int copied = 0;
  int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
  if (rc == SQLITE_BUSY) {
    return;  // the store is copying its journal's tail itself just now
  }
  if (rc != SQLITE_OK) {
    Fail();
    return;
  }
  failing_ = false;
  SetJournalFrames(frames);
  if (committed && copied > 0) {
    CountCheckpoint(CheckpointKind::Passive);
  }
  if (committed || frames == 0 || copied < frames || now - lastCommitSeen_ < kQuietSpell) {
    return;
  }
  std::error_code error;
  const auto bytes = static_cast<long long>(std::filesystem::file_size(path_ + "-wal", error));
  if (error || bytes < kSmallJournalBytes) {
    return;
  }
  rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (rc == SQLITE_BUSY) {
    return;  // a commit or a web read came after all; the next quiet look tries again
  }
  if (rc != SQLITE_OK) {
    Fail();
    return;
  }
  CountCheckpoint(CheckpointKind::Truncate);
  SetJournalFrames(0);
  LogJournalTruncate(frames, bytes);
}
