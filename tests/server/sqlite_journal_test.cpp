// sqlite_journal_test.cpp -- the SQLite journal under a steady stream of clears: kept short while it flows, emptied once it stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "http_client.h"
#include "server_process.h"

namespace {

// Enough games at once that the committer never idles, so the checkpointer never finds the journal
// wholly copied between two commits; without checkpoints that really run, this many clears leave a
// journal of 15 MB or more.
constexpr int kClients = 8;
constexpr int kClearsPerClient = 600;
// The store starts its journal over once it holds 1000 frames of 4 KiB pages (4.1 MB); the rest
// is room for the batches that go by while a web read still holds the old journal.
constexpr std::uintmax_t kLongestJournalBytes = 6u << 20;
// A stream that never took the journal past this showed nothing.
constexpr std::uintmax_t kLoadedJournalBytes = 1u << 20;
// The journal is cut a second after the last commit; this leaves room for a slow machine.
constexpr auto kQuietWait = std::chrono::seconds(10);

std::uintmax_t FileBytes(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of one unlabelled or labelled sample in a /metrics text, or -1 when it is missing.
long long Sample(const std::string& metrics, const std::string& name) {
  const std::string lead = "\n" + name + " ";
  const std::size_t at = ("\n" + metrics).find(lead);
  return at == std::string::npos ? -1 : std::atoll(metrics.c_str() + at + lead.size() - 1);
}

TEST(SqliteJournalTest, StaysShortUnderAStreamOfClearsAndIsEmptiedOnceItStops) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string db = dir.path() + "/scores.db";
  const std::string journal = db + "-wal";
  const std::string logPath = dir.path() + "/server.log";
  std::vector<std::string> options = kNoAddressLimits;
  options.insert(options.end(), {"--http", "127.0.0.1:0"});  // the web side's read-only connections
  ServerProcess server;
  std::string why;
  ASSERT_TRUE(server.Start("sqlite:" + db, logPath, &why, options)) << why;

  for (int id = 1; id <= kClients; ++id) {
    const RawOutcome hello = RawExchange(server.port(), Words({8, 0, 0, -1}), 8, 5000);
    ASSERT_EQ(hello.reply, Words({6, 0, id})) << "hello " << id;
  }

  std::atomic<int> answered{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> clients;
  for (int client = 0; client < kClients; ++client) {
    clients.emplace_back([&, client] {
      for (int i = 0; i < kClearsPerClient; ++i) {
        const int stage = 1 + (client + i) % 13;
        const int time = 60000 - i * 97;  // often a new best, so the best times change too
        const RawOutcome clear =
            RawExchange(server.port(), Words({14, 1, client + 1, stage, time, stage + 1, -1}), 14, 5000);
        if (clear.reply.size() == 10) ++answered;
      }
      ++finished;
    });
  }
  // Pages read all along, each in a read transaction that holds on to the journal it began in.
  std::atomic<bool> reading{true};
  std::atomic<int> pagesRead{0};
  std::thread reader([&] {
    while (reading) {
      if (HttpGet(server.httpPort(), "/api/stages").status == 200) ++pagesRead;
    }
  });
  std::uintmax_t longest = 0;
  while (finished < kClients) {
    longest = std::max(longest, FileBytes(journal));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (std::thread& client : clients) client.join();
  reading = false;
  reader.join();

  EXPECT_EQ(answered, kClients * kClearsPerClient);
  EXPECT_GT(pagesRead, 0);
  ASSERT_GT(longest, kLoadedJournalBytes) << "the stream never loaded the journal";
  EXPECT_LT(longest, kLongestJournalBytes) << "the journal grew without bound under the stream";

  // The truncation's log line comes after its count, so once the line is there /metrics shows it too.
  const std::regex truncated(
      "quolva-server: checkpoint moved the journal's [0-9]+ frames into the database and truncated it "
      "\\([0-9.]+ MB\\) after a quiet spell\n");
  const auto until = std::chrono::steady_clock::now() + kQuietWait;
  while (!std::regex_search(ReadWhole(logPath), truncated) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(FileBytes(journal), 0u) << "the journal was not emptied after the stream stopped";

  const std::string metrics = HttpGet(server.httpPort(), "/metrics").body;
  for (const char* kind : {"passive", "restart", "truncate"}) {
    EXPECT_GT(Sample(metrics, std::string("quolva_checkpoints_total{kind=\"") + kind + "\"}"), 0)
        << kind << " in:\n" << metrics;
  }
  EXPECT_EQ(Sample(metrics, "quolva_journal_frames"), 0) << metrics;
  EXPECT_EQ(server.Stop(), 0);

  const std::string log = ReadWhole(logPath);
  EXPECT_TRUE(std::regex_search(log, truncated)) << log;
  EXPECT_TRUE(std::regex_search(
      log, std::regex("quolva-server: checkpoint moved the journal's [1-9][0-9]* frames into the database "
                      "and started it over\n")))
      << log;
}

}  // namespace
