// private_resolver.cpp -- namespaces, bind-mounted resolver files and a loopback name server.
#include "private_resolver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <tuple>

#include <gtest/gtest.h>

#include "net/score_lookup.h"
#include "support/scratch_dir.h"

namespace {

std::string Failure(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

// Without root a new user namespace grants the rights the other two need.
std::string Unshare() {
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) == 0) return {};
  const int asRoot = errno;
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) {
    return std::string("no private network and mount namespace (") + std::strerror(asRoot) +
           "; with a user namespace: " + std::strerror(errno) +
           "): needs root, or user namespaces, and no thread started yet";
  }
  if (!WriteFile("/proc/self/setgroups", "deny") ||
      !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
      !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
    return "cannot map the user into the new user namespace";
  }
  return {};
}

std::string BringUpLoopback() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Failure("socket for lo");
  ifreq request = {};
  std::strcpy(request.ifr_name, "lo");
  std::string why;
  if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
    why = Failure("read lo flags");
  } else {
    request.ifr_flags |= IFF_UP;
    if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) why = Failure("bring lo up");
  }
  ::close(fd);
  return why;
}

// The file goes over target for this namespace only; the system's own stays as it was.
std::string BindFile(const std::string& dir, const char* name, const char* target,
                     const std::string& text) {
  const std::string path = dir + "/" + name;
  if (!WriteFile(path, text)) return "cannot write " + path;
  if (::mount(path.c_str(), target, nullptr, MS_BIND, nullptr) != 0) {
    return Failure((std::string("bind-mount over ") + target).c_str());
  }
  return {};
}

}  // namespace

std::string EnterPrivateResolverNamespace() {
  std::string why = Unshare();
  if (!why.empty()) return why;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return Failure("make mounts private");
  }
  why = BringUpLoopback();
  if (!why.empty()) return why;

  // The files stay bound over the system's for the rest of the process, so the directory
  // holding them lives as long.
  static const ScratchDir scratch("resolver");
  if (!scratch.Ok()) return Failure("make a scratch directory");
  const std::string& dir = scratch.path();
  for (const auto& [name, target, text] : {
           std::tuple{"resolv.conf", "/etc/resolv.conf",
                      "nameserver 127.0.0.1\noptions timeout:3 attempts:1\n"},
           std::tuple{"nsswitch.conf", "/etc/nsswitch.conf", "hosts: dns\n"},
           std::tuple{"hosts", "/etc/hosts", "127.0.0.1 localhost\n"},
       }) {
    why = BindFile(dir, name, target, text);
    if (!why.empty()) return why;
  }
  // A name-service cache daemon would answer from outside: hide its socket.
  struct stat info;
  if (::stat("/run/nscd", &info) == 0 && S_ISDIR(info.st_mode) &&
      ::mount("tmpfs", "/run/nscd", "tmpfs", 0, nullptr) != 0) {
    return Failure("hide /run/nscd");
  }
  return {};
}

std::string PrivateResolverUnavailable() {
  static const std::string why = EnterPrivateResolverNamespace();
  return why;
}

void WaitForScoreLookupsToEnd() {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (IsScoreLookupRunning() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(IsScoreLookupRunning()) << "a lookup outlived its name server's timeout";
}

LoopbackNameServer::LoopbackNameServer(std::optional<std::chrono::milliseconds> answerAfter,
                                       Reply reply)
    : answerAfter_(answerAfter), reply_(reply) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("bind 127.0.0.1:53");
    ::close(fd_);
    fd_ = -1;
    return;
  }
  if (answerAfter_) thread_ = std::thread([this] { Answer(); });
}

LoopbackNameServer::~LoopbackNameServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

int LoopbackNameServer::Queries() {
  if (answerAfter_) return answered_;
  std::uint8_t packet[512];
  while (::recv(fd_, packet, sizeof packet, 0) > 0) ++answered_;
  return answered_;
}

// Every query gets one A record, 127.0.0.1, for the name it asked about, or no record and the
// answer that the name does not exist.
void LoopbackNameServer::Answer() {
  while (!stop_) {
    pollfd entry = {fd_, POLLIN, 0};
    if (::poll(&entry, 1, 50) <= 0) continue;
    std::uint8_t packet[512];
    sockaddr_in from = {};
    socklen_t fromSize = sizeof from;
    const ssize_t got = ::recvfrom(fd_, packet, sizeof packet - 16, 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (got < 12) continue;
    std::size_t end = 12;  // past the header: the question's name, then type and class
    while (end < static_cast<std::size_t>(got) && packet[end] != 0) end += packet[end] + 1;
    end += 5;
    if (end > static_cast<std::size_t>(got)) continue;
    const auto deadline = std::chrono::steady_clock::now() + *answerAfter_;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    packet[2] = 0x81;  // a response, recursion wanted
    packet[6] = 0;     // answers, high byte
    packet[8] = packet[9] = packet[10] = packet[11] = 0;
    if (reply_ == Reply::NoSuchName) {
      packet[3] = 0x83;  // recursion available, no such name
      packet[7] = 0;     // no answer
      ::sendto(fd_, packet, end, 0, reinterpret_cast<sockaddr*>(&from), fromSize);
      ++answered_;
      continue;
    }
    packet[3] = 0x80;  // recursion available, no error
    packet[7] = 1;     // one answer

    const std::uint8_t record[] = {0xC0, 12,  // the question's name
                                   0, 1, 0, 1,  // A, IN
                                   0, 0, 0, 60,  // TTL
                                   0, 4, 127, 0, 0, 1};
    std::memcpy(packet + end, record, sizeof record);
    ::sendto(fd_, packet, end + sizeof record, 0, reinterpret_cast<sockaddr*>(&from), fromSize);
    ++answered_;
  }
}
