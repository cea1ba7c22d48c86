// sqlite_checkpointer.cpp -- the SQLite store's checkpoint thread: open its own connection, checkpoint, stop.
#include "server/sqlite_checkpointer.h"

#include <sqlite3.h>

#include <cassert>
#include <chrono>
#include <cstdio>

namespace {

constexpr auto kCheckpointInterval = std::chrono::milliseconds(500);

}  // namespace

void CSqliteCheckpointer::Start(const std::string& path) {
  assert(!thread_.Running() && "one checkpoint thread per store");
  path_ = path;
  thread_.Start([this] { Run(); });
}

void CSqliteCheckpointer::Stop() { thread_.Stop(); }

void CSqliteCheckpointer::Run() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "quolva-server: checkpoint connection failed: %s\n", db ? sqlite3_errmsg(db) : "no memory");
    sqlite3_close(db);
    return;
  }
  sqlite3_busy_timeout(db, 0);
  while (thread_.SleepUntil(std::chrono::steady_clock::now() + kCheckpointInterval)) {
    // PASSIVE never waits for the writer, so the reply path never waits for it either.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  sqlite3_close(db);
}
