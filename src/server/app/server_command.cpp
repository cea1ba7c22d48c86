// server_command.cpp -- the quolva-server command line: serve and top.
#include "server/app/server_command.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "server/app/command_line.h"
#include "server/core/hud_time.h"
#include "server/core/server_log.h"
#include "server/core/socket_io.h"
#include "server/core/stats_summary.h"
#include "server/protocol/score_server.h"
#include "server/store/open_store.h"
#include "server/web/http_server.h"

namespace {

// Turns the command line into one Options value and runs the score server or prints a stage's
// leaderboard. RunServerCommand looks the first word up in the table that Commands builds,
// ParseCommandOptions calls the setter of each option given, and the row's run function receives
// the filled Options. Serve sets up the store, the proof checker, the listening server, the signal
// handlers and then the web side, and blocks in Run until it is stopped. The signal handler
// reaches the server through g_signalledServer, which is set only while that server may be
// stopped. Exit statuses are 0 for success, 1 for a failure while running and 2 for a usage error.
constexpr const char* kProgram = "quolva-server";
// The help texts of --listen, --db and --limit spell out these defaults as literals, so a change
// to one of the three constants needs the same change in its option row.
constexpr const char* kDefaultListen = "127.0.0.1:6370";
constexpr const char* kDefaultDb = "sqlite:scores.db";
constexpr int kDefaultLimit = 10;
// While there is traffic, one summary line this often.
constexpr std::chrono::minutes kSummaryInterval{1};
// Descriptors beyond the connections: listener, epoll, eventfd, database files, stdio.
constexpr long kSpareDescriptors = 64;
// How long the web side waits for the score server to answer an exchange it relays: the game gives
// up after 1 s, and a commit under load may take a good part of that.
constexpr int kRelayWaitMs = 2000;

// Atomic: the signal may land on any of the server's threads while the main thread clears this.
std::atomic<CScoreServer*> g_signalledServer{nullptr};
// An atomic built on a lock could deadlock if the signal interrupted a thread holding that lock,
// so such a platform fails to build.
static_assert(std::atomic<CScoreServer*>::is_always_lock_free, "read from a signal handler");

// Loads the pointer once, so the test and the call see the same server even if the main thread
// clears it in between. Once it is null the signal does nothing, and a shutdown already under way
// simply goes on.
void OnStopSignal(int) {
  if (CScoreServer* server = g_signalledServer.load(); server != nullptr) {
    server->Stop();
  }
}

// Everything either command can be told; each command reads the fields its options set.
struct Options {
  std::string listen = kDefaultListen;
  std::string db = kDefaultDb;
  std::string http;  // empty: no web side
  std::string play;  // the browser's game's folder; empty: no /play
  std::string gameDir;  // the folder whose Stage folder proofs are replayed on; empty: no proofs
  // 0 means not given: the --stage row accepts nothing below 1, so Top can tell a missing option
  // from a real one.
  long stage = 0;
  long limit = kDefaultLimit;
  // The numbers are long because SetNumber writes through a pointer to a long member. Serve
  // narrows them to int, and the upper bound in each row, such as 6000000 for proof frames, is
  // what keeps that cast from changing a value.
  long newIdsPerMinute = kDefaultNewIdsPerMinute;
  long connectionsPerAddress = kDefaultConnectionsPerAddress;
  long proofFramesPerMinute = kDefaultProofFramesPerMinute;
  RankPolicy ranks = RankPolicy::kAll;
  long silentMs = kSilentDeadlineMs;
  long requestMs = kConnectionDeadlineMs;
};

// Accepts text only if all of it after strtol's optional leading blanks and sign is decimal digits
// and the number lies in [low, high]. *value is left alone on failure, so the default survives.
bool ParseNumber(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an older error would
  // otherwise reject a good number.
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  // For "" no digit is read and end stays at text; for "12x" end stops at the x. Both are refused,
  // as is a number too large for long, through errno.
  if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) {
    return false;
  }
  *value = parsed;
  return true;
}

// The setter of an option that takes a whole number in [Low, High] into one field of Options.
template <long Options::*Field, long Low, long High>
bool SetNumber(const char* value, Options* options, std::string* why) {
  // Field and bounds are template arguments, so each instance is a plain function that fits the
  // apply pointer, which can carry no state. With --silent-ms 0 the test 0 < 1 fails, and
  // ParseCommandOptions puts the option's name in front: "--silent-ms must be 1..60000".
  if (!ParseNumber(value, Low, High, &(options->*Field))) {
    *why = "must be " + std::to_string(Low) + ".." + std::to_string(High);
    return false;
  }
  return true;
}

// Host and port are parsed only to refuse a bad address while the usage can still be shown. The
// text itself is kept, and Serve parses it again into its config.
bool SetListen(const char* value, Options* options, std::string* why) {
  std::string host;
  std::uint16_t port = 0;
  if (!ParseListenAddress(value, &host, &port)) {
    *why = std::string("wants HOST:PORT, not ") + value;
    return false;
  }
  options->listen = value;
  return true;
}

bool SetHttp(const char* value, Options* options, std::string* why) {
  std::string host;
  std::uint16_t port = 0;
  if (!ParseListenAddress(value, &host, &port)) {
    *why = std::string("wants HOST:PORT, not ") + value;
    return false;
  }
  options->http = value;
  return true;
}

// An empty folder is refused because an empty play field means the option is off: --play "" would
// otherwise be ignored without a word.
bool SetPlay(const char* value, Options* options, std::string* why) {
  if (value[0] == '\0') {
    *why = "wants the folder of the browser's game";
    return false;
  }
  options->play = value;
  return true;
}

bool SetGameDir(const char* value, Options* options, std::string* why) {
  if (value[0] == '\0') {
    *why = "wants the game's folder, the one that holds Stage/";
    return false;
  }
  options->gameDir = value;
  return true;
}

// Whether --game-dir was given too is left to Serve, since options come in any order and it may
// still follow.
bool SetRanks(const char* value, Options* options, std::string* why) {
  const std::string word = value;
  if (word == "all") {
    options->ranks = RankPolicy::kAll;
  } else if (word == "proven") {
    options->ranks = RankPolicy::kProven;
  } else {
    *why = "wants all or proven, not " + word;
    return false;
  }
  return true;
}

// Refuses nothing: a bad URL shows up when the command opens the database, and ends with status 1
// instead of a usage error's 2.
bool SetDb(const char* value, Options* options, std::string*) {
  options->db = value;
  return true;
}

// Declared ahead because the table below names both functions, while their bodies call
// FindCommand, which reads the table.
int Serve(const Options& options);
int Top(const Options& options);

const CommandOption<Options> kDbOption{
    "--db", "URL", "sqlite:PATH or postgresql://... (default sqlite:scores.db)", SetDb};

// Adding an option to a command is one row here plus the field it sets in Options.
const std::vector<Command<Options>>& Commands() {
  // Built on the first call and kept for the rest of the run, so the pointers FindCommand hands
  // out stay valid.
  static const std::vector<Command<Options>> commands{
      {"serve",
       "Answers the game's score exchanges until SIGTERM or SIGINT.",
       {{"--listen", "HOST:PORT", "address to listen on (default 127.0.0.1:6370)", SetListen},
        kDbOption,
        {"--http", "HOST:PORT", "also serve the web leaderboard, /api, /healthz and /metrics there (default: off)",
         SetHttp},
        {"--play", "DIR", "with --http, serve the browser's game from DIR at /play/ (default: off)", SetPlay},
        {"--ranks", "all|proven", "what ranks and gives the record time: every best time the game reports, "
             "or only those its proof proved (needs --game-dir) (default all)",
         SetRanks},
        {"--game-dir", "DIR", "replay the proofs games send of their clears on the stages in DIR/Stage "
             "(default: off; proofs are closed unread)",
         SetGameDir},
        {"--proof-frames-per-minute", "N", "proof frames one address may have replayed a minute, 0..6000000 "
             "(default " + std::to_string(kDefaultProofFramesPerMinute) + "; 0: no limit)",
         SetNumber<&Options::proofFramesPerMinute, 0, 6000000>},
        {"--new-ids-per-minute", "N", "new player ids one address may get a minute, 0..60000 (default " +
             std::to_string(kDefaultNewIdsPerMinute) + "; 0: no limit)",
         SetNumber<&Options::newIdsPerMinute, 0, 60000>},
        {"--connections-per-address", "N", "open connections one address may hold (default " + std::to_string(kDefaultConnectionsPerAddress) +
             "; 0: no cap)",
         SetNumber<&Options::connectionsPerAddress, 0, kMaxConnections>},
        {"--silent-ms", "MS", "close a connection that sends nothing for this long, 1..60000 (default " +
             std::to_string(kSilentDeadlineMs) + ")",
         SetNumber<&Options::silentMs, 1, 60000>},
        {"--request-ms", "MS", "time for a begun request and again for its reply, 1..600000 (default " +
             std::to_string(kConnectionDeadlineMs) + ")",
         SetNumber<&Options::requestMs, 1, 600000>}},
       Serve},
      {"top",
       "Prints the best times of one stage.",
       {kDbOption,
        {"--stage", "N", "the stage, 1..14 (required)", SetNumber<&Options::stage, 1, kStageCount>},
        {"--limit", "K", "how many places to print (default 10)", SetNumber<&Options::limit, 1, kHighestUserId>}},
       Top},
  };
  return commands;
}

// Null for an unknown name. Serve and Top pass their own names as literals, so renaming a row
// means changing those calls too; otherwise UsageError falls back to the program's help.
const Command<Options>* FindCommand(const std::string& name) {
  for (const Command<Options>& command : Commands()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

void PrintProgramHelp(std::FILE* out) {
  std::fprintf(out, "usage: %s COMMAND [OPTIONS]\n       %s --help | --version\n\ncommands:\n", kProgram,
               kProgram);
  for (const Command<Options>& command : Commands()) {
    // Names are padded to 8 columns; a longer command name would push its summary out of line.
    std::fprintf(out, "  %-8s %s\n", command.name, command.summary);
  }
  std::fprintf(out, "\n'%s COMMAND --help' lists a command's options.\n", kProgram);
}

// A usage error: the reason, then the usage of the command (or of the program) on stderr.
int UsageError(const std::string& why, const Command<Options>* command) {
  std::fprintf(stderr, "%s: %s\n", kProgram, why.c_str());
  if (command != nullptr) {
    PrintCommandHelp(stderr, kProgram, *command);
  } else {
    PrintProgramHelp(stderr);
  }
  return 2;
}

int Serve(const Options& options) {
  ServerConfig config;
  // Checked when the option was read; the default is well formed.
  ParseListenAddress(options.listen, &config.host, &config.port);
  config.newIdsPerMinute = static_cast<int>(options.newIdsPerMinute);
  config.connectionsPerAddress = static_cast<int>(options.connectionsPerAddress);
  config.silentMs = static_cast<int>(options.silentMs);
  config.deadlineMs = static_cast<int>(options.requestMs);
  config.proofFramesPerMinute = static_cast<int>(options.proofFramesPerMinute);
  const long files = RaiseOpenFileLimit(kMaxConnections + kSpareDescriptors);
  // With 256 descriptors, when more were asked for, 256 - 64 leaves 192 connections; with 50 the
  // difference is negative, so 1 is used. A result of 0 or less leaves the config's own maximum in
  // place.
  if (files > 0 && files < kMaxConnections + kSpareDescriptors) {
    config.maxConnections = static_cast<int>(files - kSpareDescriptors > 1 ? files - kSpareDescriptors : 1);
  }
  std::string error;
  // Tested before the store is opened, because opening it can change the database's schema, which
  // a mere usage error should not do.
  if (options.ranks == RankPolicy::kProven && options.gameDir.empty()) {
    return UsageError("--ranks proven needs --game-dir: without replays nothing is ever proven", FindCommand("serve"));
  }
  // Owned here, while the server gets a bare pointer. Locals are destroyed in reverse order, so
  // the store has to be declared first to outlive the server.
  std::unique_ptr<CScoreStore> store = OpenScoreStore(options.db, &error, options.ranks);
  if (!store) {
    // A postgresql URL can contain a password, so the message shows the redacted form.
    std::fprintf(stderr, "quolva-server: cannot open %s: %s\n", RedactDbUrl(options.db).c_str(), error.c_str());
    return 1;
  }
  // Declared before the server, which stops it, and prepared before any thread starts.
  CProofChecker proofs;
  CScoreServer server(store.get());
  if (!options.gameDir.empty()) {
    if (!proofs.Prepare(options.gameDir, &error)) {
      std::fprintf(stderr, "quolva-server: cannot replay proofs: %s\n", error.c_str());
      return 1;
    }
    server.SetProofChecker(&proofs);
  }
  if (!server.Listen(config, &error)) {
    std::fprintf(stderr, "quolva-server: %s\n", error.c_str());
    return 1;
  }
  // Set before the handlers are installed, so the first signal they catch finds a server. From
  // here on every return must clear it first, because it points at a local that is about to be
  // destroyed.
  g_signalledServer = &server;
  // The braces zero sa_flags, so SA_RESTART is not set and a blocking call interrupted by the
  // signal may fail with EINTR instead of resuming.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Writing to a socket whose peer has gone then fails with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  // The store has just brought the database to this server's schema (it refuses a newer one), so
  // the version is known without a second connection to ask the database.
  StoreUrl parsed;
  // The result is not tested because the store was already opened from this same URL; only the
  // dialect is wanted, to name the schema version.
  ParseStoreUrl(options.db, &parsed, &error);
  LogServerStart(config.host, server.BoundPort(), config.maxConnections, options.db, SchemaVersion(parsed.dialect));
  std::fprintf(stderr, "quolva-server: per address at most %d new ids a minute and %d connections (0: no limit); "
               "silent connections closed after %d ms\n",
               config.newIdsPerMinute, config.connectionsPerAddress, config.silentMs);
  if (!options.gameDir.empty()) {
    std::fprintf(stderr, "quolva-server: proofs replayed on the stages in %s/Stage, at most %d frames a minute "
                 "per address (0: no limit); %s rank\n", options.gameDir.c_str(), config.proofFramesPerMinute,
                 options.ranks == RankPolicy::kProven ? "only proven best times" : "all best times");
  }
  std::fflush(stderr);
  CHttpServer web;
  CGameFiles game;  // outlives the web side, which sends its bytes as they lie
  if (!options.play.empty()) {
    if (options.http.empty()) {
      g_signalledServer = nullptr;
      return UsageError("--play needs --http", FindCommand("serve"));
    }
    if (!game.Load(options.play, &error)) {
      g_signalledServer = nullptr;
      std::fprintf(stderr, "quolva-server: %s\n", error.c_str());
      return 1;
    }
    web.SetGameFiles(&game);
  }
  // The browser's game reports through the web side, into this server's loop.
  web.SetScoreExchange([&server](const ScoreRequest& request, const sockaddr_storage& peer,
                                 std::uint8_t (&reply)[kLongestReply]) {
    int length = 0;
    // Returns the reply's length, or -1 when the exchange failed. The lambda holds server by
    // reference, so the web side has to stop before server is destroyed.
    return server.RelayExchange(request, peer, kRelayWaitMs, reply, &length) ? length : -1;
  });
  if (!options.http.empty()) {
    const int status = StartWebSide(options.http, options.db, &web, game.Loaded());
    if (status != 0) {
      g_signalledServer = nullptr;
      return status;
    }
  }
  CStatsSummary summary;
  summary.Start(stderr, kSummaryInterval);
  const bool ok = server.Run();
  // Cleared as soon as the loop ends, so a second signal during the teardown no longer reaches the
  // server. The web side stops next, while the server and the game files it uses still exist.
  g_signalledServer = nullptr;
  web.Stop();
  summary.Stop();
  std::fprintf(stderr, "quolva-server: %s\n", ok ? "stopped" : "stopped on an error");
  return ok ? 0 : 1;
}

int Top(const Options& options) {
  if (options.stage == 0) {
    return UsageError("top needs --stage N", FindCommand("top"));
  }
  // Read-only, as the web side reads: a mistyped path is an error, never a new empty store, and
  // top neither migrates nor writes a database a running server may be using.
  std::string error;
  std::unique_ptr<CLeaderboardReader> reader = OpenLeaderboardReader(options.db, &error);
  if (!reader) {
    std::fprintf(stderr, "quolva-server: cannot open %s: %s\n", RedactDbUrl(options.db).c_str(), error.c_str());
    return 1;
  }
  StagePage page;
  if (!reader->ReadStagePage(static_cast<int>(options.stage), 0, static_cast<int>(options.limit), &page)) {
    std::fprintf(stderr, "quolva-server: cannot read the leaderboard from %s\n", RedactDbUrl(options.db).c_str());
    return 1;
  }
  // The column widths repeat those of the row format below, so the two format strings have to
  // change together.
  std::printf("stage %ld\n%4s  %5s  %-8s  %s\n", options.stage, "rank", "id", "time", "how");
  for (const LeaderboardRow& row : page.rows) {
    char time[16];
    FormatHudTime(row.time, time, sizeof time);
    std::printf("%4d  %5u  %-8s  %s\n", row.rank, static_cast<unsigned>(row.userId), time,
                row.proven ? "proven" : "reported");
  }
  // Output to a file or pipe is buffered, so a full disk may only show at the flush; status 1 then
  // tells a script that the list is incomplete.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

// Returns 0 once the web side runs, or the exit status for Serve to pass on: 2 for a malformed
// address, 1 when it could not start.
int StartWebSide(const std::string& address, const std::string& dbUrl, CHttpServer* server, bool playing) {
  HttpConfig config;
  if (!ParseListenAddress(address, &config.host, &config.port)) {
    std::fprintf(stderr, "quolva-server: --http wants HOST:PORT, not %s\n", address.c_str());
    return 2;
  }
  // dbUrl is captured by reference, so the caller's string must live as long as readers may be
  // opened. Serve passes options.db, which lives in RunServerCommand until the command returns.
  const LeaderboardReaderOpener openReader = [&dbUrl](std::string* error) {
    std::unique_ptr<CLeaderboardReader> reader = OpenLeaderboardReader(dbUrl, error);
    if (!reader) {
      *error = "web side cannot read " + RedactDbUrl(dbUrl) + ": " + *error;
    }
    return reader;
  };
  std::string error;
  if (!server->Start(config, openReader, &error)) {
    std::fprintf(stderr, "quolva-server: %s\n", error.c_str());
    return 1;
  }
  // Prints the port actually bound, as reported by the started server, not the one in the config.
  std::fprintf(stderr, "quolva-server: web leaderboard on http://%s/ (also /api, /healthz, /metrics)\n",
               FormatListenAddress(config.host, server->BoundPort()).c_str());
  if (playing) {
    std::fprintf(stderr, "quolva-server: the game in a browser on http://%s/play/\n",
                 FormatListenAddress(config.host, server->BoundPort()).c_str());
  }
  std::fflush(stderr);
  return 0;
}

// --help and --version count as program options only in first place; after a command name,
// ParseCommandOptions reads the words.
int RunServerCommand(int argc, char** argv) {
  if (argc < 2) {
    return UsageError("no command given", nullptr);
  }
  const std::string word = argv[1];
  if (word == "--help" || word == "-h") {
    PrintProgramHelp(stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (word == "--version") {
    std::printf("%s %s\n", kProgram, QUOLVA_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (const Command<Options>* found = FindCommand(word)) {
    const Command<Options>& command = *found;
    // Starts from the defaults, so options not given keep them. An option given twice is applied
    // twice, and the last value stays.
    Options options;
    std::string why;
    switch (ParseCommandOptions(command, argc, argv, 2, &options, &why)) {
      // Help that was asked for goes to stdout with status 0, while a usage error prints the same
      // help to stderr with status 2. Options are read in order, so a bad one before --help is
      // reported as an error.
      case CommandLineOutcome::kHelp:
        PrintCommandHelp(stdout, kProgram, command);
        return std::fflush(stdout) == 0 ? 0 : 1;
      case CommandLineOutcome::kUsageError:
        return UsageError(why, &command);
      case CommandLineOutcome::kRun:
        return command.run(options);
    }
  }
  // Reached only by a word that is not in the table, since each of the three outcomes above
  // returns.
  return UsageError("unknown command " + word, nullptr);
}
