// sqlite_checkpointer.h -- copies the SQLite store's journal into its file on a thread and connection of its own.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "server/core/stoppable_thread.h"

// The store turns SQLite's own checkpoints off, so that no reply waits for one; this runs them
// instead, four times a second. Each look copies the commits since the last into the database file
// (PASSIVE), and once no commit has come for a second it cuts a journal file left large by a busy
// spell back to nothing (TRUNCATE). A journal that grows long under a stream that never pauses is
// the store's to start over (see CSqliteScoreStore::CopyJournalTail).
//
// Invariants:
// - it never waits for the writer or a reader: when either is in the way, the next look tries
//   again, so the store's commits never wait for it beyond the instant a truncation takes;
// - it touches the file through its own connection alone, never the store's;
// - Stop (or the destructor) returns only once the thread has closed its connection.
class CSqliteCheckpointer {
 public:
  CSqliteCheckpointer() = default;
  ~CSqliteCheckpointer() { Stop(); }
  CSqliteCheckpointer(const CSqliteCheckpointer&) = delete;
  CSqliteCheckpointer& operator=(const CSqliteCheckpointer&) = delete;

  // Starts the thread on the file at path, which the store has already opened in WAL mode.
  void Start(const std::string& path);
  void Stop();

 private:
  void Run();
  bool Open();
  void Close();
  void Look();
  bool ReadDataVersion(std::int64_t* version);
  void Fail();  // logs why the last call failed, once until a look succeeds again

  std::string path_;
  sqlite3* db_ = nullptr;  // the thread's own, open while it runs
  sqlite3_stmt* dataVersion_ = nullptr;
  std::int64_t lastDataVersion_ = 0;  // changes with every commit of another connection
  std::chrono::steady_clock::time_point lastCommitSeen_{};
  bool failing_ = false;
  CStoppableThread thread_;
};
