// web_play_test.cpp -- the browser's game served at /play/ by a real server: each file with its
// type, gzipped for a browser that takes it and whole again after, 304 while unchanged; what
// "--play" refuses at start; which Accept-Encoding values take gzip.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "http_client.h"
#include "server/web/game_files.h"
#include "server_process.h"

namespace {

// Milliseconds, handed to HttpExchange with each request that Get sends.
constexpr int kWaitMs = 3000;

// A stand-in for build-web/web: every file the page loads, the large ones compressible.
struct GameDir {
  ScratchDir dir{"play"};
  // 200,003 bytes that compress very well. Being a member, it is set before the constructor's body
  // runs, so the file and the expected reply come from the same string.
  std::string data = std::string(200000, 'q') + "end";
  GameDir() {
    Write("quolva.html", "<!doctype html><title>Quolva Online</title>");
    Write("quolva-page.js", "window.Module = {};");
    Write("quolva-page.css", "body { margin: 0; }");
    Write("quolva.js", std::string(5000, ';'));
    // The length 4 is needed because the text starts with a NUL, which would otherwise end it at
    // once.
    Write("quolva.wasm", std::string("\0asm", 4) + std::string(30000, '\x01'));
    Write("quolva.data", data);
  }
  void Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the server starts.
    std::ofstream(dir.File(name), std::ios::binary) << bytes;
  }
};

// Unpacks a whole gzip body in one call. Failures come back as readable text, so the caller's
// comparison fails and shows why.
std::string Gunzip(const std::string& bytes) {
  z_stream stream{};
  // 15 is the largest window; adding 16 makes zlib accept only the gzip wrapper, so a bare zlib
  // stream fails.
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return "(no inflater)";
  // Room for 1 MiB. The single inflate call must fit everything into it, so a larger test file
  // would be reported as "(not gzip)".
  std::string out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  // Z_STREAM_END is reached only after the checksum and length at the end of the gzip data match,
  // so a truncated body does not pass.
  return result == Z_STREAM_END ? out : "(not gzip)";
}

// Finds a header by its exact spelling and returns its value. An absent header gives an empty
// string, which the tests use to show that none was sent.
std::string Header(const HttpReply& reply, const std::string& name) {
  const std::size_t at = reply.headers.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  // Skips the line break and the ": " after the name, two bytes each.
  const std::size_t start = at + 4 + name.size();
  return reply.headers.substr(start, reply.headers.find("\r\n", start) - start);
}

// Each line in extra must bring its own line break, since the text goes into the request head as
// it stands.
HttpReply Get(std::uint16_t port, const std::string& target, const std::string& extra = "",
              const char* method = "GET") {
  return HttpExchange(port,
                      std::string(method) + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra +
                          "Connection: close\r\n\r\n",
                      kWaitMs);
}

// Gives each test its own server over a freshly written game folder. The database and log live in
// a second folder, apart from the files being served.
class WebPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game_.dir.Ok());
    std::vector<std::string> options = kNoAddressLimits;
    options.insert(options.end(), {"--http", "127.0.0.1:0", "--play", game_.dir.path()});
    std::string why;
    ASSERT_TRUE(server_.Start("sqlite:" + db_.path() + "/scores.db", db_.path() + "/server.log", &why, options))
        << why;
  }
  void TearDown() override { EXPECT_EQ(server_.Stop(), 0); }

  // Destroyed in reverse order, so the server goes before the folders it uses.
  GameDir game_;
  ScratchDir db_{"play-db"};
  ServerProcess server_;
};

// Asks for each file six ways: plain, with gzip accepted, with its own tag, with a foreign tag, by
// HEAD, and with "/play/" and the page's name giving the same body.
TEST_F(WebPlayTest, ServesEveryFileWithItsTypeGzippedWhereTakenAndTagged) {
  struct Case {
    const char* path;
    const char* type;
    std::string body;
  };
  const Case cases[] = {
      {"/play/", "text/html; charset=utf-8", "<!doctype html><title>Quolva Online</title>"},
      {"/play/quolva.html", "text/html; charset=utf-8", "<!doctype html><title>Quolva Online</title>"},
      {"/play/quolva-page.js", "text/javascript; charset=utf-8", "window.Module = {};"},
      {"/play/quolva-page.css", "text/css; charset=utf-8", "body { margin: 0; }"},
      {"/play/quolva.js", "text/javascript; charset=utf-8", std::string(5000, ';')},
      {"/play/quolva.wasm", "application/wasm", std::string("\0asm", 4) + std::string(30000, '\x01')},
      {"/play/quolva.data", "application/octet-stream", game_.data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpReply plain = Get(server_.httpPort(), c.path);
    ASSERT_EQ(plain.status, 200);
    EXPECT_EQ(Header(plain, "Content-Type"), c.type);
    EXPECT_EQ(plain.body, c.body);
    EXPECT_EQ(Header(plain, "Content-Encoding"), "");
    EXPECT_EQ(Header(plain, "Cache-Control"), "no-cache");
    // Present on the plain reply as well, because a cache must keep the two encodings apart
    // whichever it sees first.
    EXPECT_EQ(Header(plain, "Vary"), "Accept-Encoding");
    // Under a content policy, browsers refuse to compile WebAssembly unless this source is
    // allowed.
    EXPECT_NE(Header(plain, "Content-Security-Policy").find("'wasm-unsafe-eval'"), std::string::npos);

    const HttpReply packed = Get(server_.httpPort(), c.path, "Accept-Encoding: br, gzip;q=0.8\r\n");
    ASSERT_EQ(packed.status, 200);
    // The sizes fall well to either side of 1000: the short files are under 50 bytes, the others
    // 5000 and more, repetitive enough to shrink below a quarter.
    if (c.body.size() > 1000) {
      EXPECT_EQ(Header(packed, "Content-Encoding"), "gzip");
      EXPECT_LT(packed.body.size(), c.body.size() / 4);
      EXPECT_EQ(Gunzip(packed.body), c.body);
    } else {
      EXPECT_EQ(packed.body, c.body) << "a file compression does not shrink goes as it is";
    }
    const std::string tag = Header(plain, "ETag");
    ASSERT_FALSE(tag.empty());
    // Both forms carry one tag, so a browser that holds either can ask whether the file has
    // changed.
    EXPECT_EQ(Header(packed, "ETag"), tag);
    const HttpReply unchanged = Get(server_.httpPort(), c.path, "If-None-Match: " + tag + "\r\n");
    EXPECT_EQ(unchanged.status, 304);
    EXPECT_TRUE(unchanged.body.empty());
    EXPECT_EQ(Get(server_.httpPort(), c.path, "If-None-Match: \"0\"\r\n").status, 200);
    const HttpReply head = Get(server_.httpPort(), c.path, "", "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());
  }
}

TEST_F(WebPlayTest, ThePageLivesAtItsFolderAndNothingElseIsServedThere) {
  EXPECT_NE(Get(server_.httpPort(), "/").body.find("<a class=\"tag\" href=\"/play/\">Play</a>"), std::string::npos)
      << "the leaderboard links to the game it serves";
  const HttpReply bare = Get(server_.httpPort(), "/play");
  // The slash matters to the browser: relative names in the page resolve under /play/ only when
  // the address ends with it.
  EXPECT_EQ(bare.status, 301);
  EXPECT_EQ(Header(bare, "Location"), "/play/");
  struct Case {
    const char* target;
    const char* method;
    int status;
  };
  // Names outside the game's files get 404, with ".." written plainly or percent-encoded. Wrong
  // methods on paths that do exist get 405.
  const Case cases[] = {
      {"/play/server.log", "GET", 404},
      {"/play/../scores.db", "GET", 404},
      {"/play/%2e%2e/scores.db", "GET", 404},
      {"/play/quolva.wasm/", "GET", 404},
      {"/play/quolva", "GET", 404},
      {"/play/", "DELETE", 405},
      {"/play/quolva.data", "PUT", 405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    EXPECT_EQ(Get(server_.httpPort(), c.target, "", c.method).status, c.status);
  }
}

// Runs the command line to its end instead of keeping a server up. Exit code 2 goes with options
// that are wrong in themselves, 1 with a folder that lacks the game; the message must name the
// culprit.
TEST(WebPlayStart, RefusesAGameFolderItCannotServe) {
  ScratchDir dir("play-start");
  ASSERT_TRUE(dir.Ok());
  struct Case {
    const char* name;
    std::vector<std::string> words;
    int code;
    const char* says;
  };
  const std::string db = "sqlite:" + dir.path() + "/scores.db";
  const Case cases[] = {
      {"without --http", {"serve", "--listen", "127.0.0.1:0", "--db", db, "--play", dir.path()}, 2, "--play needs --http"},
      {"a folder without the game", {"serve", "--listen", "127.0.0.1:0", "--db", db, "--http", "127.0.0.1:0", "--play", dir.path()},
       1, "quolva.html"},
      {"an empty folder name", {"serve", "--play", ""}, 2, "--play"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandOutcome outcome = RunServerCommandLine(c.words, dir.path());
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
  }
}

// Codings match as whole words in any letter case, with spaces allowed around them. A weight of
// zero, however many decimals it has, means refused, while 0.001 still accepts.
TEST(AcceptsGzip, ReadsTheCodingsABrowserSends) {
  struct Case {
    const char* header;
    bool gzip;
  };
  const Case cases[] = {
      {nullptr, false},
      {"", false},
      {"gzip", true},
      {"gzip, deflate, br", true},
      {"br;q=1.0, GZIP;q=0.5", true},
      {"deflate , gzip ;q=0.001", true},
      {"gzip;q=0", false},
      {"gzip;q=0.000", false},
      {"x-gzip", false},
      {"gzipped", false},
      {"identity", false},
  };
  for (const Case& c : cases) {
    // A null pointer stands for a missing header and cannot be printed as text, so the trace gets
    // a word in its place.
    SCOPED_TRACE(c.header != nullptr ? c.header : "(none)");
    EXPECT_EQ(AcceptsGzip(c.header), c.gzip);
  }
}

}  // namespace
