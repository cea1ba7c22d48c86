// server_command.cpp -- the quolva-server command line: serve and top.
#include "server/server_command.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/http_server.h"
#include "server/score_server.h"
#include "server/score_store.h"
#include "server/server_log.h"
#include "server/socket_io.h"
#include "server/stats_summary.h"

namespace {

// Turns the command line into one of two actions and an exit status. RunServerCommand parses the
// arguments into Options; then Serve runs the event loop until a signal stops it, or Top prints
// one stage's leaderboard and ends. Both open the store through the same URL option. Serve builds
// in order of dependence: the store, the server that uses it, then the signal handlers that reach
// the server through a global pointer, which is cleared before the server is destroyed.
constexpr const char* kUsage =
    "usage: quolva-server serve [--listen HOST:PORT] [--db URL] [--http HOST:PORT] [--new-ids-per-minute N]\n"
    "                           [--connections-per-address N] [--silent-ms MS] [--request-ms MS]\n"
    "       quolva-server top [--db URL] --stage N [--limit K]\n"
    "URL: sqlite:PATH (default sqlite:scores.db) or postgresql://...\n";
constexpr const char* kDefaultListen = "127.0.0.1:6370";
constexpr const char* kDefaultDb = "sqlite:scores.db";
constexpr int kDefaultLimit = 10;
// While there is traffic, one summary line this often.
constexpr std::chrono::minutes kSummaryInterval{1};
// Descriptors beyond the connections: listener, epoll, eventfd, database files, stdio.
constexpr long kSpareDescriptors = 64;

// A signal handler is passed no context, so it finds the server here. While this is null, the
// handler does nothing.
CScoreServer* g_signalledServer = nullptr;

void OnStopSignal(int) {
  if (g_signalledServer != nullptr) {
    g_signalledServer->Stop();
  }
}

struct Options {
  std::string listen = kDefaultListen;
  std::string db = kDefaultDb;
  std::string http;  // empty: no web side
  // 0 means not given, as --stage accepts nothing below 1.
  long stage = 0;
  long limit = kDefaultLimit;
  long newIdsPerMinute = kDefaultNewIdsPerMinute;
  long connectionsPerAddress = kDefaultConnectionsPerAddress;
  long silentMs = kSilentDeadlineMs;
  long requestMs = kConnectionDeadlineMs;
};

// The serve options that take a whole number: name, range, where it goes.
struct NumberOption {
  const char* name;
  long low;
  long high;
  long Options::*field;
};
constexpr NumberOption kNumberOptions[] = {
    {"--new-ids-per-minute", 0, 60000, &Options::newIdsPerMinute},  // 0: no limit
    {"--connections-per-address", 0, kMaxConnections, &Options::connectionsPerAddress},  // 0: no cap
    {"--silent-ms", 1, 60000, &Options::silentMs},
    {"--request-ms", 1, 600000, &Options::requestMs},
};

// Accepts a whole decimal number and writes *value only on success. strtol reports overflow
// through errno but never clears it, hence the reset. For 12x it stops at the x, so *end is not
// the terminator.
bool ParseNumber(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) {
    return false;
  }
  *value = parsed;
  return true;
}

// Starts after the program name and the command. Options come in pairs, a repeated one overrides
// the earlier value, and both commands accept the full set, even options they do not use.
bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 2; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "quolva-server: %s needs a value\n", name.c_str());
      return false;
    }
    const char* value = argv[++i];
    if (name == "--listen") {
      options->listen = value;
    } else if (name == "--db") {
      options->db = value;
    } else if (name == "--http") {
      options->http = value;
    } else if (name == "--stage") {
      if (!ParseNumber(value, 1, kStageCount, &options->stage)) {
        std::fprintf(stderr, "quolva-server: --stage must be 1..%d\n", kStageCount);
        return false;
      }
    } else if (name == "--limit") {
      if (!ParseNumber(value, 1, kHighestUserId, &options->limit)) {
        std::fprintf(stderr, "quolva-server: --limit must be 1..%d\n", kHighestUserId);
        return false;
      }
    } else {
      const NumberOption* option = nullptr;
      for (const NumberOption& each : kNumberOptions) {
        // Keeps an earlier match while the loop runs on; an unknown name leaves null.
        option = name == each.name ? &each : option;
      }
      if (option == nullptr) {
        std::fprintf(stderr, "quolva-server: unknown option %s\n", name.c_str());
        return false;
      }
      if (!ParseNumber(value, option->low, option->high, &(options->*option->field))) {
        std::fprintf(stderr, "quolva-server: %s must be %ld..%ld\n", option->name, option->low, option->high);
        return false;
      }
    }
  }
  return true;
}

int Serve(const Options& options) {
  ServerConfig config;
  if (!ParseListenAddress(options.listen, &config.host, &config.port)) {
    std::fprintf(stderr, "quolva-server: --listen wants HOST:PORT, not %s\n", options.listen.c_str());
    return 2;
  }
  config.newIdsPerMinute = static_cast<int>(options.newIdsPerMinute);
  config.connectionsPerAddress = static_cast<int>(options.connectionsPerAddress);
  config.silentMs = static_cast<int>(options.silentMs);
  config.deadlineMs = static_cast<int>(options.requestMs);
  const long files = RaiseOpenFileLimit(kMaxConnections + kSpareDescriptors);
  // Too few descriptors shrink the connection bound. Of the 4096 + 64 = 4160 wanted, a limit of
  // 1024 leaves 1024 - 64 = 960 connections, and a limit of 50 leaves 1 rather than a negative
  // number.
  if (files > 0 && files < kMaxConnections + kSpareDescriptors) {
    config.maxConnections = static_cast<int>(files - kSpareDescriptors > 1 ? files - kSpareDescriptors : 1);
  }
  std::string error;
  std::unique_ptr<CScoreStore> store = OpenScoreStore(options.db, &error);
  if (!store) {
    std::fprintf(stderr, "quolva-server: cannot open %s: %s\n", options.db.c_str(), error.c_str());
    return 1;
  }
  // Declared after the store and so destroyed before it: the server holds a plain pointer to the
  // store.
  CScoreServer server(store.get());
  if (!server.Listen(config, &error)) {
    std::fprintf(stderr, "quolva-server: %s\n", error.c_str());
    return 1;
  }
  // Set after Listen, which creates the descriptor Stop writes to, and before the handlers that
  // read it are installed.
  g_signalledServer = &server;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Otherwise writing to a client that has gone could kill the process instead of returning an
  // error.
  std::signal(SIGPIPE, SIG_IGN);
  LogServerStart(config.host, server.BoundPort(), config.maxConnections, options.db);
  std::fprintf(stderr, "quolva-server: per address at most %d new ids a minute and %d connections (0: no limit); "
               "silent connections closed after %d ms\n",
               config.newIdsPerMinute, config.connectionsPerAddress, config.silentMs);
  std::fflush(stderr);
  CHttpServer web;
  if (!options.http.empty()) {
    const int status = StartWebSide(options.http, options.db, &web);
    if (status != 0) {
      // The handlers stay installed, so the pointer must be cleared before server is destroyed.
      g_signalledServer = nullptr;
      return status;
    }
  }
  CStatsSummary summary;
  summary.Start(stderr, kSummaryInterval);
  const bool ok = server.Run();
  g_signalledServer = nullptr;
  web.Stop();
  summary.Stop();
  std::fprintf(stderr, "quolva-server: %s\n", ok ? "stopped" : "stopped on an error");
  return ok ? 0 : 1;
}

// Opens the store just as Serve does, which for SQLite also creates a missing file and brings its
// schema up to date.
int Top(const Options& options) {
  if (options.stage == 0) {
    std::fprintf(stderr, "quolva-server: top needs --stage N\n");
    return 2;
  }
  std::string error;
  std::unique_ptr<CScoreStore> store = OpenScoreStore(options.db, &error);
  if (!store) {
    std::fprintf(stderr, "quolva-server: cannot open %s: %s\n", options.db.c_str(), error.c_str());
    return 1;
  }
  std::vector<LeaderboardRow> rows;
  if (!store->ReadLeaderboard(static_cast<int>(options.stage), static_cast<int>(options.limit), &rows)) {
    std::fprintf(stderr, "quolva-server: cannot read the leaderboard\n");
    return 1;
  }
  std::printf("stage %ld\n%4s  %5s  %s\n", options.stage, "rank", "id", "time");
  for (const LeaderboardRow& row : rows) {
    char time[16];
    FormatHudTime(row.time, time, sizeof time);
    std::printf("%4d  %5u  %s\n", row.rank, static_cast<unsigned>(row.userId), time);
  }
  // Output is buffered, so a failed write, such as to a full disk, may show only here.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

// time counts hundredths of a second: 12345 gives 2 minutes, 0 tens of seconds, 3 seconds and 45
// hundredths, printed as 2:03.45. Only the last digit of the minutes is kept, so 60000 prints as
// 0:00.00. The text is seven characters long, so out needs 8 bytes.
void FormatHudTime(std::uint16_t time, char* out, std::size_t size) {
  std::snprintf(out, size, "%u:%u%u.%u%u", time / 6000u % 10u, time / 1000u % 6u, time / 100u % 10u,
                time / 10u % 10u, time % 10u);
}

int RunServerCommand(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Options options;
  const std::string command = argv[1];
  // Options are parsed only for a known command; a bad one prints its own message before the
  // usage.
  if ((command != "serve" && command != "top") || !ParseOptions(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return command == "serve" ? Serve(options) : Top(options);
}
