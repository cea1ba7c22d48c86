// sqlite_bench_server.h -- the score server on a fresh SQLite file in a temporary folder, run on a thread of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "server/protocol/score_server.h"
#include "server/store/score_store.h"

// Stopped, joined and its folder removed when it goes out of scope.
class CSqliteBenchServer {
 public:
  CSqliteBenchServer() = default;
  ~CSqliteBenchServer();
  CSqliteBenchServer(const CSqliteBenchServer&) = delete;
  CSqliteBenchServer& operator=(const CSqliteBenchServer&) = delete;

  // Makes /var/tmp/quolva-bench-<name>-XXXXXX, opens scores.db there, listens with config and
  // starts serving; false with *error set when any step fails.
  bool Start(const std::string& name, const ServerConfig& config, std::string* error);
  std::uint16_t port() const { return server_ ? server_->BoundPort() : 0; }
  const std::string& url() const { return url_; }  // the store, for a reader of its own
  CScoreServer* server() const { return server_.get(); }  // for a web side that relays to it

 private:
  std::string dir_;
  std::string url_;
  std::unique_ptr<CScoreStore> store_;
  std::unique_ptr<CScoreServer> server_;
  std::thread loop_;
};
