// server_command_line_test.cpp -- quolva-server's help, version, usage errors (exit 2, usage on
// stderr), start failures (exit 1 naming the cause) and top's read-only listing, run as a real process.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/store/sqlite/sqlite_store.h"
#include "server_process.h"
#include "store_requests.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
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
  const CommandOutcome outcome = RunServerCommandLine(words, scratch.path());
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

// What lies at the path top is given.
enum class TopFile { kMissing, kNotADatabase, kEmptyFile, kEmptyStore, kStore };

struct TopCase {
  const char* name;
  TopFile file;
  int code;
  std::string out;    // the whole of standard output
  std::string error;  // must appear on standard error, after "{db}: " ("" : it stays empty)
};

const std::vector<TopCase> kTopCases{
    {"MissingFile", TopFile::kMissing, 1, "", "unable to open database file"},
    {"NotADatabase", TopFile::kNotADatabase, 1, "", "file is not a database"},
    {"EmptyFile", TopFile::kEmptyFile, 1, "", "no such table"},
    {"EmptyStore", TopFile::kEmptyStore, 0, "stage 3\nrank     id  time      how\n", ""},
    {"Store", TopFile::kStore, 0,
     "stage 3\nrank     id  time      how\n   1      2  0:03.00   reported\n   2      1  0:04.50   reported\n   2      3  0:04.50   reported\n", ""},
};

void PrintTo(const TopCase& c, std::ostream* out) { *out << c.name; }

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

bool MakeTopFile(TopFile kind, const std::string& path) {
  switch (kind) {
    case TopFile::kMissing:
      return true;
    case TopFile::kNotADatabase:
      return static_cast<bool>(std::ofstream(path) << std::string(4096, 'x'));
    case TopFile::kEmptyFile:
      return static_cast<bool>(std::ofstream(path));
    case TopFile::kEmptyStore:
    case TopFile::kStore: {
      CSqliteScoreStore store;
      std::string error;
      if (!store.Open(path, &error)) return false;
      std::vector<ScoreRequest> requests{Hello(0), Hello(0), Hello(0)};
      if (kind == TopFile::kStore) {
        requests.insert(requests.end(), {Clear(1, 3, 450), Clear(2, 3, 300), Clear(3, 3, 450), Clear(1, 4, 200)});
      }
      std::vector<ScoreAnswer> answers(requests.size());
      return store.AnswerBatch(requests, answers);
    }
  }
  return false;
}

class ServerTopCommand : public ::testing::TestWithParam<TopCase> {};

// top reads what is there and never makes or changes a database: a mistyped path is an error
// naming it, not a new empty store.
TEST_P(ServerTopCommand, ListsAStoreOrNamesThePathItCannotRead) {
  const TopCase& c = GetParam();
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::string dir = scratch.path() + "/data";
  ASSERT_TRUE(std::filesystem::create_directory(dir));
  const std::string path = dir + "/scores.db";
  ASSERT_TRUE(MakeTopFile(c.file, path));
  const std::set<std::string> before = FilesIn(dir);
  const std::string bytes = ReadFile(path);

  const CommandOutcome outcome = RunServerCommandLine({"top", "--db", "sqlite:" + path, "--stage", "3"}, scratch.path());
  EXPECT_EQ(outcome.code, c.code) << "stderr: " << outcome.err;
  EXPECT_EQ(outcome.out, c.out);
  if (c.error.empty()) {
    EXPECT_EQ(outcome.err, "");
  } else {
    EXPECT_NE(outcome.err.find("quolva-server: cannot open sqlite:" + path + ": " + c.error), std::string::npos)
        << outcome.err;
  }

  EXPECT_TRUE(ReadFile(path) == bytes) << "top changed the file";  // not EXPECT_EQ: no dump of the bytes
  std::set<std::string> after = FilesIn(dir);
  if (c.code == 0) {
    // SQLite's shared index and journal, which a reader of a store in WAL mode opens beside it.
    after.erase("scores.db-shm");
    after.erase("scores.db-wal");
  }
  EXPECT_EQ(after, before) << "top made a file";
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerTopCommand, ::testing::ValuesIn(kTopCases),
                         [](const ::testing::TestParamInfo<TopCase>& info) { return info.param.name; });

}  // namespace
