// score_postgres_test.cpp -- two server processes sharing one PostgreSQL: ids and ranks stay right.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "new_id_gate.h"
#include "server/score_store.h"
#include "server_process.h"

extern char** environ;

namespace {

constexpr const char* kPostgresBinDirs[] = {"/usr/lib/postgresql/17/bin", "/usr/lib/postgresql/16/bin",
                                            "/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/14/bin"};
constexpr int kThreads = 4;
constexpr int kHellosPerThread = 40;
constexpr int kReplyWaitMs = 5000;

std::string FindPostgresBin() {
  for (const char* dir : kPostgresBinDirs) {
    if (access((std::string(dir) + "/initdb").c_str(), X_OK) == 0) return dir;
  }
  return {};
}

std::uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  std::uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// A throw-away cluster in a temp dir on a loopback port. PostgreSQL refuses to run as root,
// so under root every command runs as the unprivileged "postgres" account.
class PostgresCluster {
 public:
  explicit PostgresCluster(std::string bin) : bin_(std::move(bin)) {}
  ~PostgresCluster() {
    if (started_) Run({bin_ + "/pg_ctl", "-D", dir_.path() + "/data", "-m", "immediate", "-w", "stop"});
  }

  bool Start(std::string* why) {
    if (geteuid() == 0) {
      const passwd* account = getpwnam("postgres");
      if (account == nullptr) {
        *why = "running as root and there is no postgres account to run the cluster";
        return false;
      }
      if (chown(dir_.path().c_str(), account->pw_uid, account->pw_gid) != 0) {
        *why = "cannot hand the cluster directory to postgres";
        return false;
      }
      asUser_ = {"runuser", "-u", "postgres", "--"};
    }
    port_ = FreeLoopbackPort();
    const std::string data = dir_.path() + "/data";
    if (Run({bin_ + "/initdb", "-D", data, "-U", "quolva", "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"}) != 0) {
      *why = "initdb failed: " + Log();
      return false;
    }
    const std::string options = "-p " + std::to_string(port_) + " -k " + dir_.path() +
                                " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=30";
    if (Run({bin_ + "/pg_ctl", "-D", data, "-l", dir_.path() + "/postgres.log", "-w", "-t", "60", "-o", options,
             "start"}) != 0) {
      *why = "pg_ctl start failed: " + Log();
      return false;
    }
    started_ = true;
    return true;
  }

  std::string Url() const { return "postgresql://quolva@127.0.0.1:" + std::to_string(port_) + "/postgres"; }
  const std::string& dir() const { return dir_.path(); }
  // Runs SQL as the database owner, the way an operator would with psql. True on success.
  bool Sql(const std::string& sql) {
    return Run({bin_ + "/psql", "-h", "127.0.0.1", "-p", std::to_string(port_), "-U", "quolva", "-d", "postgres",
                "-v", "ON_ERROR_STOP=1", "-c", sql}) == 0;
  }

 private:
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), asUser_.begin(), asUser_.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = dir_.path() + "/commands.log";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Log() const {
    std::ifstream in(dir_.path() + "/commands.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string bin_;
  TempDir dir_;
  std::vector<std::string> asUser_;
  std::uint16_t port_ = 0;
  bool started_ = false;
};

std::uint16_t ReplyWord(const RawOutcome& raw, std::size_t index) {
  return static_cast<std::uint16_t>(raw.reply[index * 2] | (raw.reply[index * 2 + 1] << 8));
}

TEST(ScorePostgresTest, TwoServersRegisterDistinctIdsAndShareRanks) {
  const std::string bin = FindPostgresBin();
  if (bin.empty()) {
    GTEST_SKIP() << "PostgreSQL server binaries (initdb, pg_ctl) are not installed; Debian package: postgresql";
  }
  PostgresCluster cluster(bin);
  std::string why;
  ASSERT_TRUE(cluster.Start(&why)) << why;

  TempDir logs;
  ServerProcess servers[2];
  ASSERT_TRUE(servers[0].Start(cluster.Url(), logs.path() + "/a.log", &why)) << why;
  ASSERT_TRUE(servers[1].Start(cluster.Url(), logs.path() + "/b.log", &why)) << why;

  std::mutex idsMutex;
  std::vector<int> ids;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kHellosPerThread; ++i) {
        const RawOutcome raw = RawExchange(servers[(t + i) % 2].port(), Words({8, 0, 0, -1}), 8, kReplyWaitMs);
        if (raw.reply.size() == 6 && ReplyWord(raw, 0) == 6 && ReplyWord(raw, 1) == 0) {
          std::lock_guard<std::mutex> lock(idsMutex);
          ids.push_back(ReplyWord(raw, 2));
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();

  ASSERT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kHellosPerThread)) << "some hellos got no id";
  std::sort(ids.begin(), ids.end());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ASSERT_EQ(ids[i], static_cast<int>(i + 1)) << "ids must be distinct and the lowest free ones";
  }
  // Each server knows the ids the other one gave out.
  EXPECT_EQ(RawExchange(servers[0].port(), Words({8, 0, 2, -1}), 8, kReplyWaitMs).reply, Words({6, 0, 2}));
  EXPECT_EQ(RawExchange(servers[1].port(), Words({8, 0, 1, -1}), 8, kReplyWaitMs).reply, Words({6, 0, 1}));

  // Clears reported to either server are ranked together.
  const struct {
    int server, id, stage, time, next;
    std::vector<std::uint8_t> reply;
  } clears[] = {
      {0, 1, 3, 500, 4, Words({10, 1, 0, 1, 0})},
      {1, 2, 3, 400, 4, Words({10, 1, 0, 1, 0})},
      {0, 3, 3, 450, 6, Words({10, 1, 0, 2, 0})},
      {1, 4, 4, 900, 5, Words({10, 1, 0, 1, 0})},
      {0, 5, 2, 100, 3, Words({10, 1, 0, 1, 400})},
      {1, 0, 0, 0, 1, Words({10, 1, 0, 0, 0})},
      // Time 0 (two goals in one frame) is answered but kept as no best time.
      {0, 6, 7, 0, 8, Words({10, 1, 0, 1, 0})},
      {1, 7, 7, 300, 8, Words({10, 1, 0, 1, 0})},
      {0, 8, 6, 200, 7, Words({10, 1, 0, 1, 300})},
  };
  for (const auto& c : clears) {
    EXPECT_EQ(RawExchange(servers[c.server].port(), Words({14, 1, c.id, c.stage, c.time, c.next, -1}), 14,
                          kReplyWaitMs).reply,
              c.reply)
        << "id " << c.id << " stage " << c.stage;
  }
  EXPECT_EQ(servers[0].Stop(), 0);
  EXPECT_EQ(servers[1].Stop(), 0);

  std::string error;
  std::unique_ptr<CScoreStore> store = OpenScoreStore(cluster.Url(), &error);
  ASSERT_TRUE(store) << error;
  const auto held = static_cast<std::uint16_t>(kThreads * kHellosPerThread);
  ExpectStoreHonoursNewIdGate(*store, 3, held + 1, 60000);
}

// A database written by a server that kept times of 0: the next server to start drops them.
TEST(ScorePostgresTest, StartingOnAnOlderDatabaseDropsStoredBestTimesOfZero) {
  const std::string bin = FindPostgresBin();
  if (bin.empty()) {
    GTEST_SKIP() << "PostgreSQL server binaries (initdb, pg_ctl) are not installed; Debian package: postgresql";
  }
  PostgresCluster cluster(bin);
  std::string why;
  ASSERT_TRUE(cluster.Start(&why)) << why;
  TempDir logs;
  {
    ServerProcess server;
    ASSERT_TRUE(server.Start(cluster.Url(), logs.path() + "/a.log", &why)) << why;
    for (int i = 0; i < 2; ++i) RawExchange(server.port(), Words({8, 0, 0, -1}), 8, kReplyWaitMs);
    EXPECT_EQ(server.Stop(), 0);
  }
  ASSERT_TRUE(cluster.Sql("INSERT INTO best_times(player_id, stage, time) VALUES (1, 5, 0); "
                          "UPDATE schema_version SET version = 1"));
  ServerProcess server;
  ASSERT_TRUE(server.Start(cluster.Url(), logs.path() + "/b.log", &why)) << why;
  EXPECT_EQ(RawExchange(server.port(), Words({14, 1, 2, 4, 100, 5, -1}), 14, kReplyWaitMs).reply,
            Words({10, 1, 0, 1, 0}))
      << "stage 5 has no record";
  EXPECT_EQ(RawExchange(server.port(), Words({14, 1, 2, 5, 250, 6, -1}), 14, kReplyWaitMs).reply,
            Words({10, 1, 0, 1, 0}))
      << "nobody is faster on stage 5";
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
