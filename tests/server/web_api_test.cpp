// web_api_test.cpp -- the web side of a real quolva-server, fed by the game's own score client.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "http_client.h"
#include "net/score_endpoint.h"
#include "net/score_report.h"
#include "postgres_cluster.h"
#include "server/core/hud_time.h"
#include "server_process.h"
#include "working_dir.h"

namespace {

// Every test client comes from 127.0.0.1, so the per-address limits stay off.
std::vector<std::string> WithWebSide() {
  // Extends a copy, so the shared kNoAddressLimits stays as it is for the tests that use it
  // without a web side.
  std::vector<std::string> options = kNoAddressLimits;
  // Port 0 lets the system pick a free port, so the number is known only once the server runs;
  // requests read it from server_.httpPort().
  options.insert(options.end(), {"--http", "127.0.0.1:0"});
  return options;
}

using nlohmann::json;

// The suite's parameter: each TEST_P below runs once per value, and SetUp turns the value into a
// database URL.
enum class Store { Sqlite, Postgres };

// GoogleTest puts this after the test's name, so it must be unique per store and hold only
// letters, digits and underscores. A third store would need a branch of its own, or two cases
// would share a name.
std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
  return info.param == Store::Sqlite ? "Sqlite" : "Postgres";
}

// One line of a stage's table. Rows are built with plain braces, so the field order matters. Times
// are hundredths of a second (450 reads "0:04.50"), and a rank of 0 is only a placeholder until
// RankedTable fills it in.
struct Row {
  int rank;
  int player;
  int time;
  bool operator==(const Row&) const = default;
};

// GoogleTest finds this overload when a comparison fails and prints rows through it instead of raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << "{rank " << row.rank << ", player " << row.player << ", time " << row.time << "}";
}

// The table as a stage's readers must see it: fastest first, ties by id, equal times share a rank.
std::vector<Row> RankedTable(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return a.time != b.time ? a.time < b.time : a.player < b.player; });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Works only on sorted rows, because the rank is copied from the row before. Times 400, 400,
    // 450 get ranks 1, 1, 3: a tie uses up the places it covers.
    rows[i].rank = i > 0 && rows[i].time == rows[i - 1].time ? rows[i - 1].rank : static_cast<int>(i) + 1;
  }
  return rows;
}

// Keeps the order the server sent, so comparing the result also checks the sorting. A missing
// field makes at() throw, which fails the test.
std::vector<Row> RowsOf(const json& entries) {
  std::vector<Row> rows;
  for (const json& e : entries) {
    rows.push_back({e.at("rank").get<int>(), e.at("player").get<int>(), e.at("time").get<int>()});
    char text[16];
    // The server's text is held against the game's own formatter, so the web side and the HUD
    // cannot drift apart in how they write a time.
    FormatHudTime(e.at("time").get<std::uint16_t>(), text, sizeof text);
    EXPECT_EQ(e.at("time_text"), text);
  }
  return rows;
}

// One cluster for every PostgreSQL case of this program; each case gets a database of its own.
PostgresCluster* SharedCluster(std::string* why) {
  static std::unique_ptr<PostgresCluster> cluster;
  static std::string failure;
  // Starting is tried once per program. A failure is remembered in the static string, so later
  // cases get the same reason at once instead of trying again.
  if (!cluster && failure.empty()) {
    const std::string bin = FindPostgresBin();
    if (bin.empty()) {
      failure = "PostgreSQL server binaries (initdb, pg_ctl) are not installed; Debian package: postgresql";
    } else {
      cluster = std::make_unique<PostgresCluster>(bin);
      // A cluster that did not start is dropped, so a null pointer always comes with a reason in
      // failure.
      if (!cluster->Start(&failure)) cluster.reset();
    }
  }
  *why = failure;
  // The static keeps ownership and holds the cluster until the program ends; callers must not
  // delete the pointer.
  return cluster.get();
}

// A server with its web side on the chosen store; clears go through the game's own client.
class WebApiTest : public ::testing::TestWithParam<Store> {
 protected:
  // The server has to start before the client is pointed at it, since its port is not known
  // earlier. An assertion or a skip leaves this method early, but TearDown runs all the same.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_TRUE(cwd_.Enter(dir_.path()));
    std::string db = "sqlite:" + dir_.path() + "/scores.db";
    std::string why;
    if (GetParam() == Store::Postgres) {
      PostgresCluster* cluster = SharedCluster(&why);
      if (cluster == nullptr) GTEST_SKIP() << why;
      // The cluster is shared, so a running number (web_1, web_2, ...) gives each case an empty
      // database. The tests rely on that: they expect the first player id to be 1.
      static int databases = 0;
      const std::string name = "web_" + std::to_string(++databases);
      ASSERT_TRUE(cluster->Sql("CREATE DATABASE " + name)) << "cannot create " << name;
      db = cluster->UrlOf(name);
    }
    ASSERT_TRUE(server_.Start(db, dir_.path() + "/server.log", &why, WithWebSide())) << why;
    SetScoreServerEndpoint("127.0.0.1", server_.port());
  }

  void TearDown() override {
    // The endpoint belongs to the whole process, so it is cleared before the server goes and the
    // next case cannot inherit it.
    SetScoreServerEndpoint(nullptr, 0);
    // A skipped or failed SetUp may have left no process to stop.
    if (server_.pid() > 0) {
      EXPECT_EQ(server_.Stop(), 0);
    }
    // Leaves the scratch folder while dir_ still exists, since members are destroyed only after
    // TearDown.
    ASSERT_TRUE(cwd_.Leave());
  }

  // Asks as a player without an id: user 0, request kind 0. The exchange writes the new id to
  // g_userId, which stays 0 if none is stored.
  static std::uint16_t Register() {
    g_userId = 0;
    g_requestKind = 0;
    ExchangeWithScoreServer();
    return g_userId;
  }

  // The number the game shows for this clear, or -7 when no reply came.
  static int Clear(std::uint16_t id, int stage, int time) {
    g_userId = id;
    g_clearedStage = static_cast<std::int16_t>(stage);
    g_clearTime = static_cast<std::uint16_t>(time);
    // The following stage, wrapping at the end: 3 leads to 4, and 14 leads to 1.
    g_nextStage = static_cast<std::int16_t>(stage % 14 + 1);
    // Set beforehand so that silence can be told from an answer: ranks start at 1, so -7 can only
    // mean that nothing was written.
    g_serverNumber = -7;
    g_requestKind = 1;
    ExchangeWithScoreServer();
    return g_serverNumber;
  }

  json GetJson(const std::string& target, int status = 200) {
    const HttpReply reply = HttpGet(server_.httpPort(), target);
    EXPECT_EQ(reply.status, status) << target << "\n" << reply.body;
    EXPECT_NE(reply.headers.find("Content-Type: application/json"), std::string::npos) << target;
    // With exceptions off, a body that is not JSON gives a discarded value here; the caller's at()
    // or contains() then fails the test.
    return json::parse(reply.body, nullptr, false);
  }

  // Members are destroyed in reverse order, so the folder outlives both the server that keeps its
  // files there and the working directory.
  ScratchDir dir_;
  ServerProcess server_;
  CWorkingDir cwd_;
};

// Sends clears through the game's client, then checks that the JSON API, the replies to the game
// and the HTML pages agree on the ranks.
TEST_P(WebApiTest, RanksAndTiesAreTheNumbersTheGameWasGiven) {
  std::uint16_t ids[7];
  for (std::uint16_t& id : ids) id = Register();
  // The clears below name players by number, which holds only if the ids were given out as 1 to 7.
  ASSERT_EQ(ids[6], 7);
  const struct {
    int player, stage, time;
  } clears[] = {
      {1, 3, 500}, {2, 3, 400}, {3, 3, 400},  // a tie for the record
      {4, 3, 700}, {4, 3, 450},               // a player's better time replaces the older one
      {5, 3, 800}, {1, 3, 900},               // a worse time leaves the best alone
      {6, 7, 1000}, {2, 7, 1000},
  };
  for (const auto& c : clears) ASSERT_NE(Clear(static_cast<std::uint16_t>(c.player), c.stage, c.time), -7);

  const std::vector<Row> stage3 = RankedTable({{0, 1, 500}, {0, 2, 400}, {0, 3, 400}, {0, 4, 450}, {0, 5, 800}});
  // Checks the helper itself against ranks written by hand, so a mistake in RankedTable cannot
  // hide a matching one in the server.
  ASSERT_EQ(stage3, (std::vector<Row>{{1, 2, 400}, {1, 3, 400}, {3, 4, 450}, {4, 1, 500}, {5, 5, 800}}));
  const json page = GetJson("/api/stages/3");
  EXPECT_EQ(page.at("players"), 5);
  EXPECT_EQ(RowsOf(page.at("entries")), stage3);

  const json stages = GetJson("/api/stages");
  ASSERT_EQ(stages.at("stages").size(), 14u);
  EXPECT_EQ(RowsOf(stages["stages"][2]["top"]), stage3);
  // Index 6 is stage 7. Player 6 cleared it first, yet player 2 is listed first: equal times go by
  // id, not by arrival, and both have rank 1.
  EXPECT_EQ(RowsOf(stages["stages"][6]["top"]), (std::vector<Row>{{1, 2, 1000}, {1, 6, 1000}}));
  EXPECT_EQ(stages["stages"][0]["players"], 0);
  EXPECT_TRUE(stages["stages"][0]["top"].empty());

  // Clearing again in each best time is answered with the rank the web side shows for it.
  for (const Row& row : stage3) {
    // Repeating a best time changes nothing in the table, so the ranks hold through the whole
    // loop.
    EXPECT_EQ(Clear(static_cast<std::uint16_t>(row.player), 3, row.time), row.rank) << row;
  }

  const json player4 = GetJson("/api/players/4");
  EXPECT_EQ(player4.at("player"), 4);
  ASSERT_EQ(player4.at("stages").size(), 14u);
  // Whole objects are compared, so an added or renamed field fails here too. Index 2 is stage 3.
  EXPECT_EQ(player4["stages"][2], (json{{"stage", 3}, {"players", 5}, {"time", 450}, {"time_text", "0:04.50"},
                                         {"rank", 3}}));
  EXPECT_TRUE(player4["stages"][0]["time"].is_null());
  EXPECT_TRUE(player4["stages"][0]["rank"].is_null());
  EXPECT_EQ(GetJson("/api/players/6")["stages"][6]["rank"], 1);

  // Registered without a clear: a page of dashes. Never registered: no page.
  const json quiet = GetJson("/api/players/7");
  for (const json& s : quiet.at("stages")) EXPECT_TRUE(s.at("rank").is_null()) << s;
  EXPECT_TRUE(GetJson("/api/players/999", 404).contains("error"));
  // Player 0 is a readable number that no player has, so it gets 404 and not the 400 given to
  // malformed ids.
  EXPECT_TRUE(GetJson("/api/players/0", 404).contains("error"));

  // The pages show the same rows.
  const HttpReply html = HttpGet(server_.httpPort(), "/stages/3");
  EXPECT_EQ(html.status, 200);
  EXPECT_NE(html.body.find("<td class=\"rank\">3</td><td><a href=\"/players/4\">#4</a></td>"
                           "<td class=\"time\">0:04.50</td>"),
            std::string::npos)
      << html.body;
  const HttpReply home = HttpGet(server_.httpPort(), "/");
  EXPECT_EQ(home.status, 200);
  EXPECT_NE(home.body.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(home.body.find("<a href=\"/players/6\">#6</a>"), std::string::npos);
  EXPECT_NE(HttpGet(server_.httpPort(), "/players/4").body.find("Player #4"), std::string::npos);
}

TEST_P(WebApiTest, PagesWalkTheWholeTableWithTiesAcrossPageEdges) {
  constexpr int kPlayers = 130;
  std::vector<Row> expected;
  for (int i = 0; i < kPlayers; ++i) {
    const std::uint16_t id = Register();
    ASSERT_EQ(id, i + 1);
    // Threes of equal times, so ties fall across the edges of pages of 7 and of 50.
    const int time = 3000 - (i / 3) * 10;
    // Later players are faster, from 3000 down to 2570, so the table runs against the order of
    // arrival while ids rise within each tie.
    ASSERT_NE(Clear(id, 5, time), -7);
    expected.push_back({0, id, time});
  }
  expected = RankedTable(expected);

  std::vector<Row> walked;
  // Offsets run from 0 to 133. The page at 126 holds the last 4 rows, and the one at 133 must be
  // empty yet still report the player count.
  for (int offset = 0; offset < kPlayers + 7; offset += 7) {
    const json page = GetJson("/api/stages/5?offset=" + std::to_string(offset) + "&limit=7");
    EXPECT_EQ(page.at("players"), kPlayers);
    EXPECT_EQ(page.at("offset"), offset);
    const std::vector<Row> rows = RowsOf(page.at("entries"));
    EXPECT_LE(rows.size(), 7u);
    walked.insert(walked.end(), rows.begin(), rows.end());
  }
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(GetJson("/api/stages/5").at("entries").size(), 50u);  // the default page
  EXPECT_EQ(GetJson("/api/stages/5?limit=100").at("entries").size(), 100u);
  EXPECT_TRUE(GetJson("/api/stages/5?offset=65535").at("entries").empty());

  // 130 players at 50 rows a page make pages of 50, 50 and 30. A stage without clears still has a
  // first page, but no second.
  const struct {
    std::string target;
    int status;
    std::size_t rows;
    std::string contains;
  } pages[] = {
      {"/stages/5", 200, 50, "Page 1 of 3"},
      {"/stages/5?page=2", 200, 50, "rel=\"prev\" href=\"/stages/5?page=1\""},
      {"/stages/5?page=3", 200, 30, "Page 3 of 3"},
      {"/stages/5?page=4", 404, 0, "no such page"},
      {"/stages/6", 200, 0, "No clears yet"},
      {"/stages/6?page=2", 404, 0, "no such page"},
  };
  for (const auto& p : pages) {
    const HttpReply reply = HttpGet(server_.httpPort(), p.target);
    EXPECT_EQ(reply.status, p.status) << p.target;
    std::size_t rows = 0;
    // Counts table rows by their data-key attribute; stepping on by one moves the search past the
    // match just found.
    for (std::size_t at = reply.body.find("data-key="); at != std::string::npos; at = reply.body.find("data-key=", at + 1)) {
      ++rows;
    }
    EXPECT_EQ(rows, p.rows) << p.target;
    EXPECT_NE(reply.body.find(p.contains), std::string::npos) << p.target << "\n" << reply.body;
  }
  // Page 2 begins inside a tie that page 1 ends with: the rank carries over.
  const HttpReply second = HttpGet(server_.httpPort(), "/stages/5?page=2");
  const Row& first = expected[50];
  EXPECT_NE(second.body.find("<td class=\"rank\">" + std::to_string(first.rank) + "</td><td><a href=\"/players/" +
                             std::to_string(first.player) + "\">"),
            std::string::npos);
  // Guards the test's own data. Sorted rows 49 to 51, counted from 0, share time 2740 and rank 50,
  // so row 50 opens page 2 with a rank below its position of 51.
  EXPECT_LT(first.rank, 51);
}

TEST_P(WebApiTest, BadInputIsAnswered400AndMissingThings404) {
  // One registered player makes id 1 answer 200 and id 2 answer 404 below.
  ASSERT_EQ(Register(), 1);
  // Text that is no plain number, or a number out of range, gets 400; a valid number with nothing
  // behind it gets 404. Leading zeros are accepted (0003 is stage 3), limits run from 1 to 100 and
  // offsets from 0 to 65535.
  const struct {
    const char* method;
    const char* target;
    int status;
  } cases[] = {
      {"GET", "/api/stages/0", 400},          {"GET", "/api/stages/15", 400},
      {"GET", "/api/stages/x", 400},          {"GET", "/api/stages/-1", 400},
      {"GET", "/api/stages/+3", 400},         {"GET", "/api/stages/3/", 400},
      {"GET", "/api/stages/", 400},           {"GET", "/api/stages/0003", 200},
      {"GET", "/api/stages/3?limit=0", 400},  {"GET", "/api/stages/3?limit=101", 400},
      {"GET", "/api/stages/3?limit=100", 200}, {"GET", "/api/stages/3?limit=1e2", 400},
      {"GET", "/api/stages/3?offset=-1", 400}, {"GET", "/api/stages/3?offset=65536", 400},
      {"GET", "/api/stages/3?offset=99999999999", 400}, {"GET", "/api/stages/3?offset=%20", 400},
      {"GET", "/api/players/65536", 400},     {"GET", "/api/players/abc", 400},
      {"GET", "/api/players/1", 200},         {"GET", "/api/players/2", 404},
      {"GET", "/players/2", 404},             {"GET", "/players/70000", 400},
      {"GET", "/stages/1?page=0", 400},       {"GET", "/stages/1?page=2", 404},
      {"GET", "/stages/99", 400},             {"GET", "/nowhere", 404},
      {"GET", "/api/nowhere", 404},           {"GET", "/static/missing.css", 404},
      {"POST", "/api/stages", 405},           {"DELETE", "/players/1", 405},
      {"HEAD", "/api/stages", 200},           {"GET", "/static/leaderboard.js", 200},
  };
  for (const auto& c : cases) {
    const HttpReply reply = HttpGet(server_.httpPort(), c.target, c.method);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target << "\n" << reply.body;
    // Failures under /api/ must carry a JSON error; replies to a wrong method are held to their
    // status only.
    if (std::string_view(c.target).starts_with("/api/") && c.status >= 400 && c.status != 405) {
      EXPECT_TRUE(json::parse(reply.body, nullptr, false).contains("error")) << c.target << ": " << reply.body;
    }
  }
  EXPECT_NE(HttpGet(server_.httpPort(), "/healthz").body, "");
}

// Without this the TEST_P bodies would not run for either store.
INSTANTIATE_TEST_SUITE_P(Stores, WebApiTest, ::testing::Values(Store::Sqlite, Store::Postgres), StoreName);

}  // namespace
