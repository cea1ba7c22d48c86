// server_process.cpp -- test helpers: a real quolva-server process on loopback and raw exchanges with it.
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace {

constexpr auto kStartWait = std::chrono::seconds(20);
constexpr auto kStopWait = std::chrono::seconds(20);

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string ServerExecutable() { return QUOLVA_SERVER_EXECUTABLE; }

CommandOutcome RunServerCommandLine(const std::vector<std::string>& words, const std::string& dir) {
  const std::string exe = ServerExecutable();
  const std::string outPath = dir + "/out", errPath = dir + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> args{exe};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  CommandOutcome outcome;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return outcome;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.code = WEXITSTATUS(status);
  outcome.out = ReadWhole(outPath);
  outcome.err = ReadWhole(errPath);
  return outcome;
}

ServerProcess::~ServerProcess() { Stop(); }

bool ServerProcess::Start(const std::string& db, const std::string& logPath, std::string* why,
                          const std::vector<std::string>& options) {
  const std::string exe = ServerExecutable();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> args = {exe, "serve", "--listen", "127.0.0.1:0", "--db", db};
  args.insert(args.end(), options.begin(), options.end());
  bool wantsHttp = false;
  for (const std::string& arg : options) wantsHttp = wantsHttp || arg == "--http";
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    *why = "cannot start " + exe;
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + kStartWait;
  while (std::chrono::steady_clock::now() < until) {
    const std::string log = ReadWhole(logPath);
    const std::size_t at = log.find("listening on 127.0.0.1:");
    constexpr std::string_view kWeb = "web leaderboard on http://127.0.0.1:";
    const std::size_t web = log.find(kWeb);
    if (at != std::string::npos && (!wantsHttp || web != std::string::npos)) {
      port_ = static_cast<std::uint16_t>(std::atoi(log.c_str() + at + 23));
      httpPort_ = wantsHttp ? static_cast<std::uint16_t>(std::atoi(log.c_str() + web + kWeb.size())) : 0;
      return port_ != 0 && (!wantsHttp || httpPort_ != 0);
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      *why = "server exited: " + log;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  *why = "server did not report its port: " + ReadWhole(logPath);
  return false;
}

int ServerProcess::Stop() {
  if (pid_ < 0) {
    return -1;
  }
  kill(pid_, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + kStopWait;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::uint8_t> Words(std::initializer_list<int> words) {
  std::vector<std::uint8_t> bytes;
  for (int w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
  }
  return bytes;
}

int ConnectFrom(const char* from, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool ReceiveUntil(int fd, int waitMs, const std::function<bool(const char* bytes, std::size_t size)>& take) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[16384];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return true;
    if (take(buffer, static_cast<std::size_t>(got))) return false;
  }
}

RawOutcome RawExchange(std::uint16_t port, const std::vector<std::uint8_t>& bytes, std::size_t chunkSize,
                       int waitMs, const char* from) {
  RawOutcome outcome;
  const int fd = ConnectFrom(from, port);
  if (fd < 0) return outcome;
  outcome.connected = true;
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  for (std::size_t sent = 0; sent < bytes.size();) {
    const std::size_t n = std::min(chunkSize, bytes.size() - sent);
    const ssize_t put = send(fd, bytes.data() + sent, n, MSG_NOSIGNAL);
    if (put <= 0) break;
    sent += static_cast<std::size_t>(put);
    if (chunkSize < bytes.size() && sent < bytes.size()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  outcome.closedByServer = ReceiveUntil(fd, waitMs, [&](const char* bytes, std::size_t size) {
    outcome.reply.insert(outcome.reply.end(), bytes, bytes + size);
    return false;
  });
  close(fd);
  return outcome;
}
