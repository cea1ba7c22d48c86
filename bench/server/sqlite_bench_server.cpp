// sqlite_bench_server.cpp -- the score server on a fresh SQLite file in a temporary folder, run on a thread of its own.
#include "sqlite_bench_server.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "server/store/open_store.h"

// Runs a score server on a throwaway SQLite store. Start makes the folder, opens the store, then
// listens before the thread starts, so clients can connect once it returns true. The destructor
// also cleans up after a Start that failed halfway.
bool CSqliteBenchServer::Start(const std::string& name, const ServerConfig& config, std::string* error) {
  std::string pattern = "/var/tmp/quolva-bench-" + name + "-XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  if (mkdtemp(path.data()) == nullptr) {
    *error = "no temp dir";
    return false;
  }
  dir_ = path.data();
  url_ = "sqlite:" + dir_ + "/scores.db";
  store_ = OpenScoreStore(url_, error);
  if (!store_) return false;
  server_ = std::make_unique<CScoreServer>(store_.get());
  if (!server_->Listen(config, error)) return false;
  loop_ = std::thread([this] { server_->Run(); });
  return true;
}

// The loop ends first, then the server goes before the store it points to, and the folder last.
CSqliteBenchServer::~CSqliteBenchServer() {
  if (loop_.joinable()) {
    server_->Stop();
    loop_.join();
  }
  server_.reset();
  store_.reset();
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}
