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
  assert(!thread_.joinable() && "one checkpoint thread per store");
  path_ = path;
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
}

void CSqliteCheckpointer::Stop() {
  if (!thread_.joinable()) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CSqliteCheckpointer::Run() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "quolva-server: checkpoint connection failed: %s\n", db ? sqlite3_errmsg(db) : "no memory");
    sqlite3_close(db);
    return;
  }
  sqlite3_busy_timeout(db, 0);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, kCheckpointInterval, [this] { return stopping_; });
    if (stopping_) {
      break;
    }
    lock.unlock();
    // PASSIVE never waits for the writer, so the reply path never waits for it either.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    lock.lock();
  }
  sqlite3_close(db);
}
