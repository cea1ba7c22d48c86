// sqlite_checkpointer.h -- copies the SQLite store's journal into its file on a thread and connection of its own.
#pragma once

#include <string>

#include "server/stoppable_thread.h"

// The store turns SQLite's own checkpoints off, so that no reply waits for one; this runs them
// instead, every half second.
//
// Invariants:
// - it only ever runs PASSIVE checkpoints, which never wait for the writer, so the store's
//   commits never wait for it either;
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

  std::string path_;
  CStoppableThread thread_;
};
