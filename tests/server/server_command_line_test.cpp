// server_command_line_test.cpp -- quolva-server's help, version, usage errors (exit 2, usage on
// stderr) and start failures (exit 1 naming the cause), run as a real process.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server_process.h"

extern char** environ;

namespace {

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs quolva-server with the words, its output streams caught in files of the scratch folder.
Outcome RunServer(const std::vector<std::string>& words, const ScratchDir& scratch) {
  const std::string exe = ServerExecutable();
  const std::string outPath = scratch.path() + "/out", errPath = scratch.path() + "/err";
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
  Outcome outcome;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return outcome;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.code = WEXITSTATUS(status);
  outcome.out = ReadFile(outPath);
  outcome.err = ReadFile(errPath);
  return outcome;
}

// A loopback listener on a port the kernel picks, held for the test: the server must find it taken.
class BusyPort {
 public:
  BusyPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 1) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~BusyPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  BusyPort(const BusyPort&) = delete;
  BusyPort& operator=(const BusyPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

enum class Stream { kOut, kErr };

struct CommandCase {
  const char* name;
  std::vector<std::string> words;  // "{dir}" and "{busy}" stand for the scratch folder and a taken port
  int code;
  Stream stream;                   // where the text must appear; the other stream must stay empty
  std::vector<std::string> texts;  // each must appear in that stream
};

std::string Fill(std::string word, const ScratchDir& scratch, int busyPort) {
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{dir}", scratch.path()},
                                    std::pair<std::string, std::string>{"{busy}", std::to_string(busyPort)}}) {
    const std::size_t at = word.find(mark);
    if (at != std::string::npos) word.replace(at, mark.size(), value);
  }
  return word;
}

const std::vector<CommandCase> kCases{
    {"ProgramHelp", {"--help"}, 0, Stream::kOut, {"usage: quolva-server COMMAND", "serve", "top", "--version"}},
    {"Version", {"--version"}, 0, Stream::kOut, {"quolva-server " QUOLVA_VERSION "\n"}},
    {"ServeHelp", {"serve", "--help"}, 0, Stream::kOut,
     {"usage: quolva-server serve", "--listen HOST:PORT", "--db URL", "--http HOST:PORT", "--new-ids-per-minute N",
      "--silent-ms MS"}},
    {"TopHelp", {"top", "-h"}, 0, Stream::kOut, {"usage: quolva-server top", "--stage N", "--limit K"}},
    {"HelpAfterOptions", {"serve", "--listen", "127.0.0.1:1", "--help"}, 0, Stream::kOut, {"usage: quolva-server serve"}},
    {"NoCommand", {}, 2, Stream::kErr, {"no command given", "usage: quolva-server COMMAND"}},
    {"UnknownCommand", {"frobnicate"}, 2, Stream::kErr, {"unknown command frobnicate", "usage: quolva-server COMMAND"}},
    {"UnknownOption", {"serve", "--port", "6370"}, 2, Stream::kErr, {"unknown option --port", "usage: quolva-server serve"}},
    {"MissingValue", {"serve", "--listen"}, 2, Stream::kErr, {"--listen needs a value (HOST:PORT)", "usage: quolva-server serve"}},
    {"ListenWithoutPort", {"serve", "--listen", "localhost"}, 2, Stream::kErr, {"--listen wants HOST:PORT, not localhost"}},
    {"StageOutOfRange", {"top", "--stage", "15"}, 2, Stream::kErr, {"--stage must be 1..14", "usage: quolva-server top"}},
    {"WebAddressWithoutPort", {"serve", "--http", "localhost"}, 2, Stream::kErr, {"--http wants HOST:PORT, not localhost"}},
    {"SilentTimeZero", {"serve", "--silent-ms", "0"}, 2, Stream::kErr, {"--silent-ms must be 1..60000"}},
    {"LimitNotANumber", {"top", "--stage", "1", "--limit", "ten"}, 2, Stream::kErr, {"--limit must be 1.."}},
    {"TopWithoutStage", {"top"}, 2, Stream::kErr, {"top needs --stage N", "usage: quolva-server top"}},
    {"ServeOptionOnTop", {"top", "--listen", "127.0.0.1:1", "--stage", "1"}, 2, Stream::kErr, {"unknown option --listen"}},
    {"AddressInUse", {"serve", "--listen", "127.0.0.1:{busy}", "--db", "sqlite:{dir}/scores.db"}, 1, Stream::kErr,
     {"cannot listen on 127.0.0.1:{busy}", "Address already in use"}},
    {"WebAddressInUse",
     {"serve", "--listen", "127.0.0.1:0", "--db", "sqlite:{dir}/scores.db", "--http", "127.0.0.1:{busy}"}, 1,
     Stream::kErr, {"web side", "Address already in use"}},
    {"DatabaseFolderMissing", {"serve", "--listen", "127.0.0.1:0", "--db", "sqlite:{dir}/no/such/folder/scores.db"}, 1,
     Stream::kErr, {"cannot open sqlite:{dir}/no/such/folder/scores.db"}},
    {"DatabaseNotADatabase", {"serve", "--listen", "127.0.0.1:0", "--db", "sqlite:{dir}/garbage.db"}, 1, Stream::kErr,
     {"cannot open sqlite:{dir}/garbage.db", "not a database"}},
    {"DatabaseUnknownKind", {"serve", "--listen", "127.0.0.1:0", "--db", "mysql://localhost/scores"}, 1, Stream::kErr,
     {"cannot open mysql://localhost/scores", "must start with sqlite: or postgresql://"}},
    {"TopOnMissingDatabase", {"top", "--db", "sqlite:{dir}/no/such/folder/scores.db", "--stage", "1"}, 1, Stream::kErr,
     {"cannot open sqlite:{dir}/no/such/folder/scores.db"}},
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class ServerCommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ServerCommandLine, ExitCodeAndMessage) {
  const CommandCase& c = GetParam();
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  std::ofstream(scratch.path() + "/garbage.db") << std::string(4096, 'x');
  BusyPort busy;
  ASSERT_NE(busy.port(), 0);
  std::vector<std::string> words;
  for (const std::string& word : c.words) words.push_back(Fill(word, scratch, busy.port()));
  const Outcome outcome = RunServer(words, scratch);
  EXPECT_EQ(outcome.code, c.code) << "stdout: " << outcome.out << "\nstderr: " << outcome.err;
  const std::string& shown = c.stream == Stream::kOut ? outcome.out : outcome.err;
  const std::string& other = c.stream == Stream::kOut ? outcome.err : outcome.out;
  for (const std::string& text : c.texts) {
    EXPECT_NE(shown.find(Fill(text, scratch, busy.port())), std::string::npos)
        << "missing '" << text << "' in: " << shown;
  }
  EXPECT_EQ(other, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerCommandLine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

}  // namespace
