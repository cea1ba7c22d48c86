// server_process.h -- test helpers: a real quolva-server process on loopback and raw exchanges with it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

// Every game of most tests comes from 127.0.0.1, so they run without the per-address limits.
inline const std::vector<std::string> kNoAddressLimits = {"--new-ids-per-minute", "0", "--connections-per-address",
                                                          "0"};

// Starts build/bin/quolva-server serve on 127.0.0.1:0 and learns the port from its log line.
class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // db is a database URL; logPath collects stderr; options go after them on the command line
  // ("--http 127.0.0.1:0" among them also learns httpPort). False (with the log in *why) when it did not start.
  bool Start(const std::string& db, const std::string& logPath, std::string* why,
             const std::vector<std::string>& options = kNoAddressLimits);
  // SIGTERM, then waits; the exit status, or -1 when it had to be killed or did not end normally.
  int Stop();
  std::uint16_t port() const { return port_; }
  std::uint16_t httpPort() const { return httpPort_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::uint16_t httpPort_ = 0;
};

std::string ServerExecutable();

// What a run of a quolva-server command left: its exit status (-1 when it did not exit normally)
// and what it wrote on each stream.
struct CommandOutcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs quolva-server with the words to its end, its output streams caught in files "out" and "err"
// of dir.
CommandOutcome RunServerCommandLine(const std::vector<std::string>& words, const std::string& dir);

// Words as the game puts them on the wire: 16-bit, least significant byte first.
std::vector<std::uint8_t> Words(std::initializer_list<int> words);

struct RawOutcome {
  bool connected = false;
  bool closedByServer = false;     // the server ended the connection within the wait
  std::vector<std::uint8_t> reply;  // everything received before the close
};

// A blocking TCP connection to 127.0.0.1:port from the loopback address from ("127.0.0.2" ...),
// or -1.
int ConnectFrom(const char* from, std::uint16_t port);

// Reads fd until the server closes, take (given each piece as it comes) returns true, or waitMs
// pass; true when the server closed within the wait.
bool ReceiveUntil(int fd, int waitMs, const std::function<bool(const char* bytes, std::size_t size)>& take);

// Connects to 127.0.0.1:port (from the loopback address from), sends the bytes (one send each chunk
// of chunkSize, with a short pause between chunks when chunkSize is small), then reads until the
// server closes or waitMs pass.
RawOutcome RawExchange(std::uint16_t port, const std::vector<std::uint8_t>& bytes, std::size_t chunkSize,
                       int waitMs, const char* from = "127.0.0.1");
