// postgres_cluster.cpp -- a throw-away PostgreSQL cluster on a loopback port, for the server's tests and benchmarks.
#include "postgres_cluster.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

// Builds a PostgreSQL cluster in a scratch directory, starts it on a free loopback port and stops
// it on destruction. Every step is an external command run through one spawn helper, which waits
// for it and appends its output to a log that failure messages quote. Start must succeed before
// SQL or URLs are of use, since it picks the port and, under root, the account prefix that later
// commands share.
extern char** environ;

namespace {

constexpr const char* kPostgresBinDirs[] = {"/usr/lib/postgresql/17/bin", "/usr/lib/postgresql/16/bin",
                                            "/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/14/bin"};

// Binding to port 0 makes the kernel pick a free port, which getsockname reads back. The socket is
// closed again so that the cluster can bind the port; 0 means that no port was found.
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

}  // namespace

std::string FindPostgresBin() {
  for (const char* dir : kPostgresBinDirs) {
    if (access((std::string(dir) + "/initdb").c_str(), X_OK) == 0) return dir;
  }
  return {};
}

PostgresCluster::~PostgresCluster() {
  // An immediate stop skips the shutdown checkpoint, which is fine for data about to be thrown
  // away. -w waits for the server to end before dir_ is destroyed, as members go after this body.
  if (started_) Run({bin_ + "/pg_ctl", "-D", dir_.path() + "/data", "-m", "immediate", "-w", "stop"});
}

bool PostgresCluster::Start(std::string* why, bool durable) {
  if (geteuid() == 0) {
    const passwd* account = getpwnam("postgres");
    if (account == nullptr) {
      *why = "running as root and there is no postgres account to run the cluster";
      return false;
    }
    // initdb will run as postgres and must be able to create the data directory in here.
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
  // -k puts the Unix socket in the scratch directory, so the system's default socket directory
  // need not be writable.
  const std::string options = "-p " + std::to_string(port_) + " -k " + dir_.path() +
                              " -c listen_addresses=127.0.0.1 -c max_connections=30" +
                              (durable ? " -c fsync=on -c synchronous_commit=on" : " -c fsync=off");
  // -w returns only once the server is up, or fails after 60 seconds. The server's own output goes
  // to postgres.log, so the text quoted on failure holds just what the commands printed.
  if (Run({bin_ + "/pg_ctl", "-D", data, "-l", dir_.path() + "/postgres.log", "-w", "-t", "60", "-o", options,
           "start"}) != 0) {
    *why = "pg_ctl start failed: " + Log();
    return false;
  }
  // Set last, so the destructor does not try to stop a cluster that failed to start.
  started_ = true;
  return true;
}

bool PostgresCluster::Sql(const std::string& sql) {
  // psql sends one -c string as a single request, so CREATE DATABASE, which cannot run inside a
  // transaction, needs a call of its own.
  return Run({bin_ + "/psql", "-h", "127.0.0.1", "-p", std::to_string(port_), "-U", "quolva", "-d", "postgres", "-v",
              "ON_ERROR_STOP=1", "-c", sql}) == 0;
}

int PostgresCluster::Run(std::vector<std::string> args) {
  args.insert(args.begin(), asUser_.begin(), asUser_.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, so the prefix has to be inserted first and
  // `args` left alone until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = dir_.path() + "/commands.log";
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // File actions run in order: stdout is opened on the log first, then stderr is made a copy of
  // it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  // The PATH search is needed for "runuser", which is given without a directory.
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal gives -1, like a failed spawn, so callers need only compare with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PostgresCluster::Log() const {
  std::ifstream in(dir_.path() + "/commands.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
