// web_routes_test.cpp -- the web routes without a server: a stage page's pager, the assets' names, and the requests refused before routing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "server/web/page_cache.h"
#include "server/web/web_asset_files.h"
#include "server/web/web_routes.h"

namespace {

// Every stage's table has as many players as the test gives it, each with a time of its own.
class CSizedReader final : public CLeaderboardReader {
 public:
  explicit CSizedReader(std::map<int, int> players) : players_(std::move(players)) {}
  bool ReadSchemaVersion(int* version) override {
    *version = 1;
    return true;
  }
  // The tag of the best times, -1 for a reader that keeps none; reads counts the transactions.
  bool ReadVersion(std::int64_t* version) override {
    *version = version_;
    return version_ >= 0;
  }
  void SetPlayers(int stage, int players, std::int64_t version) {
    players_[stage] = players;
    version_ = version;
  }
  ReadOutcome ReadProof(int, std::uint16_t, std::vector<std::uint8_t>* bytes) override {
    bytes->clear();
    return ReadOutcome::NotFound;
  }
  int reads = 0;

 protected:
  bool Begin(int) override {
    ++reads;
    return true;
  }
  bool End() override { return true; }
  bool CountStage(int stage, std::int64_t* count) override {
    *count = Players(stage);
    return true;
  }
  bool CountFaster(int stage, int time, std::int64_t* count) override {
    *count = std::min<std::int64_t>(time - kFirstTime, Players(stage));
    return true;
  }
  bool ReadRows(int stage, int offset, int limit, std::vector<LeaderboardRow>* rows) override {
    for (int i = offset; i < offset + limit && i < Players(stage); ++i) {
      rows->push_back({0, static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(kFirstTime + i)});
    }
    return true;
  }
  bool PlayerExists(std::uint16_t, bool* exists) override {
    *exists = false;
    return true;
  }
  bool ReadPlayerTimes(std::uint16_t, int (&times)[kStageCount]) override {
    for (int& time : times) time = -1;
    return true;
  }

 private:
  static constexpr int kFirstTime = 500;
  int Players(int stage) const {
    const auto found = players_.find(stage);
    return found == players_.end() ? 0 : found->second;
  }
  std::map<int, int> players_;
  std::int64_t version_ = -1;
};

// The pager's parts in order: "Previous /stages/3?page=1" for a link, "Next off" for a dead one,
// and the "Page 2 of 3" between them.
std::vector<std::string> PagerParts(const std::string& body) {
  std::vector<std::string> parts;
  const std::size_t begin = body.find("<nav class=\"pager\"");
  const std::size_t end = body.find("</nav>", begin);
  if (begin == std::string::npos || end == std::string::npos) return parts;
  const std::string pager = body.substr(begin, end - begin);
  const auto textAfter = [&pager](std::size_t at, const char* close) {
    const std::size_t from = pager.find('>', at) + 1;
    return pager.substr(from, pager.find(close, from) - from);
  };
  for (std::size_t at = pager.find('<', 1); at != std::string::npos; at = pager.find('<', at + 1)) {
    const std::string_view tag = std::string_view(pager).substr(at);
    if (tag.starts_with("<a ")) {
      const std::size_t href = pager.find("href=\"", at) + 6;
      parts.push_back(textAfter(at, "</a>") + " " + pager.substr(href, pager.find('"', href) - href));
    } else if (tag.starts_with("<span class=\"off\">")) {
      parts.push_back(textAfter(at, "</span>") + " off");
    } else if (tag.starts_with("<span class=\"where\">")) {
      parts.push_back(textAfter(at, "</span>"));
    }
  }
  return parts;
}

TEST(WebRoutesTest, AStagePageLinksOnlyToPagesThatExist) {
  // 50 rows a page: an empty table and one exactly full are single pages; 51 players make a
  // second page of one row; 120 make a first, a middle and a last page.
  CSizedReader reader({{1, 0}, {2, 50}, {3, 120}, {4, 51}});
  const struct {
    const char* path;
    const char* page;
    std::vector<std::string> pager;
  } cases[] = {
      {"/stages/1", nullptr, {"Previous off", "Page 1 of 1", "Next off"}},
      {"/stages/2", nullptr, {"Previous off", "Page 1 of 1", "Next off"}},
      {"/stages/3", nullptr, {"Previous off", "Page 1 of 3", "Next /stages/3?page=2"}},
      {"/stages/3", "1", {"Previous off", "Page 1 of 3", "Next /stages/3?page=2"}},
      {"/stages/3", "2", {"Previous /stages/3?page=1", "Page 2 of 3", "Next /stages/3?page=3"}},
      {"/stages/3", "3", {"Previous /stages/3?page=2", "Page 3 of 3", "Next off"}},
      {"/stages/4", "2", {"Previous /stages/4?page=1", "Page 2 of 2", "Next off"}},
  };
  for (const auto& c : cases) {
    const QueryLookup query = [&c](const char* name) { return std::string_view(name) == "page" ? c.page : nullptr; };
    const WebResponse response = AnswerWebRequest("GET", c.path, query, reader);
    const std::string where = std::string(c.path) + "?page=" + (c.page ? c.page : "(none)");
    ASSERT_EQ(response.status, 200) << where << "\n" << response.body;
    EXPECT_EQ(PagerParts(response.body), c.pager) << where;
    // The pager is the only place a page links on to another.
    const bool hasNext = c.pager.back() != "Next off";
    EXPECT_EQ(response.body.find("rel=\"next\"") != std::string::npos, hasNext) << where;
  }
  // One past the last page is no page at all, so nothing can link to it.
  const QueryLookup pastTheEnd = [](const char*) { return "4"; };
  EXPECT_EQ(AnswerWebRequest("GET", "/stages/3", pastTheEnd, reader).status, 404);
  const QueryLookup secondOfOne = [](const char*) { return "2"; };
  EXPECT_EQ(AnswerWebRequest("GET", "/stages/2", secondOfOne, reader).status, 404);
}

// The answers every open browser polls are read once per commit however often they are asked
// for, and read again once a commit changes the best times; every other answer is read each time.
TEST(WebRoutesTest, PolledAnswersAreReadOncePerCommit) {
  const struct {
    const char* path;
    std::map<std::string, std::string> query;
    bool kept;
  } cases[] = {
      {"/", {}, true},
      {"/api/stages", {}, true},
      {"/stages/3", {}, true},
      {"/stages/3", {{"page", "1"}}, true},
      {"/api/stages/3", {}, true},
      {"/api/stages/3", {{"offset", "0"}, {"limit", "50"}}, true},
      {"/stages/3", {{"page", "2"}}, false},
      {"/api/stages/3", {{"limit", "10"}}, false},
      {"/api/stages/3", {{"offset", "50"}}, false},
      {"/players/1", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CSizedReader reader(std::map<int, int>{});
    reader.SetPlayers(3, 120, 7);
    CPageCache cache;
    const QueryLookup query = [&c](const char* name) -> const char* {
      const auto found = c.query.find(name);
      return found == c.query.end() ? nullptr : found->second.c_str();
    };
    const WebResponse first = AnswerWebRequest("GET", c.path, query, reader, &cache);
    const int firstReads = reader.reads;
    const WebResponse again = AnswerWebRequest("GET", c.path, query, reader, &cache);
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(reader.reads, c.kept ? firstReads : 2 * firstReads);
    if (!c.kept) continue;
    // A commit: one more player on the stage, and the page says so.
    reader.SetPlayers(3, 121, 8);
    const WebResponse after = AnswerWebRequest("GET", c.path, query, reader, &cache);
    EXPECT_EQ(reader.reads, 2 * firstReads);
    EXPECT_NE(after.body, first.body);
    EXPECT_NE(after.body.find("121"), std::string::npos) << after.body;
  }
}

TEST(WebRoutesTest, AStagePageTellsItsScriptHowManyRowsAPageHolds) {
  CSizedReader reader(std::map<int, int>{{3, 120}});
  const QueryLookup none = [](const char*) -> const char* { return nullptr; };
  const WebResponse response = AnswerWebRequest("GET", "/stages/3", none, reader);
  ASSERT_EQ(response.status, 200);
  // The script rebuilds the pager from the player count it polls; the rows a page holds come from here.
  EXPECT_NE(response.body.find("data-page-rows=\"" + std::to_string(kStagePageRows) + "\""), std::string::npos)
      << response.body;
}

// The bytes of an asset file as it lies in the source tree.
std::string SourceAsset(std::string_view name) {
  const char* source = std::getenv("QUOLVA_SOURCE_DIR");
  std::ifstream in(std::string(source != nullptr ? source : ".") + "/src/server/web/assets/" + std::string(name),
                   std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every "/static/..." a page names in an href or a src attribute.
std::set<std::string> StaticLinks(const std::string& body) {
  std::set<std::string> links;
  for (const char* attribute : {"href=\"/static/", "src=\"/static/"}) {
    for (std::size_t at = body.find(attribute); at != std::string::npos; at = body.find(attribute, at + 1)) {
      const std::size_t from = body.find('"', at) + 1;
      links.insert(body.substr(from, body.find('"', from) - from));
    }
  }
  return links;
}

// A hashed name is the plain one with 8 lower-case hex digits before the extension.
bool IsHashedFormOf(std::string_view hashed, std::string_view plain) {
  const std::size_t dot = plain.rfind('.');
  const std::string_view stem = plain.substr(0, dot);
  const std::string_view extension = plain.substr(dot);
  if (hashed.size() != plain.size() + 9 || !hashed.starts_with(stem) || !hashed.ends_with(extension) ||
      hashed[stem.size()] != '.') {
    return false;
  }
  const std::string_view digits = hashed.substr(stem.size() + 1, 8);
  return std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); });
}

TEST(WebAssetsTest, PagesLinkHashedNamesThatAnswerTheAssetFilesToKeepForGood) {
  const struct {
    std::string_view name;
    const char* contentType;
  } assets[] = {
      {"leaderboard.css", "text/css; charset=utf-8"},
      {"leaderboard.js", "text/javascript; charset=utf-8"},
      {"icon.svg", "image/svg+xml"},
  };
  ASSERT_EQ(EmbeddedWebAssetFiles().size(), std::size(assets)) << "an asset the build embeds but no test knows";
  CSizedReader reader(std::map<int, int>{{1, 3}});
  const QueryLookup none = [](const char*) -> const char* { return nullptr; };
  std::set<std::string> linked;
  for (const auto& asset : assets) {
    const std::string_view path = WebAssetPath(asset.name);
    ASSERT_TRUE(IsHashedFormOf(path, "/static/" + std::string(asset.name))) << path;
    linked.insert(std::string(path));
    const WebResponse response = AnswerWebRequest("GET", path, none, reader);
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.route, WebRoute::Asset) << path;
    EXPECT_EQ(response.caching, WebCaching::kForever) << path;
    EXPECT_STREQ(response.contentType, asset.contentType) << path;
    const std::string file = SourceAsset(asset.name);
    EXPECT_FALSE(file.empty()) << asset.name << " not found under QUOLVA_SOURCE_DIR";
    EXPECT_TRUE(response.body == file) << path << " does not answer the bytes of " << asset.name;
  }
  // Every page, error pages too, links exactly those names and no other under /static/.
  for (const char* page : {"/", "/stages/1", "/players/7", "/nowhere"}) {
    EXPECT_EQ(StaticLinks(AnswerWebRequest("GET", page, none, reader).body), linked) << page;
  }
}

// A page a browser held from before an upgrade links the plain names: they answer the same bytes,
// to be asked for again at every use. The hashed names of another build are gone.
TEST(WebAssetsTest, PlainNamesStillAnswerButAreNeverKeptAndOtherHashesAreGone) {
  CSizedReader reader(std::map<int, int>{});
  const QueryLookup none = [](const char*) -> const char* { return nullptr; };
  for (const WebAssetFile& file : EmbeddedWebAssetFiles()) {
    const WebResponse hashed = AnswerWebRequest("GET", file.hashedPath, none, reader);
    const WebResponse plain = AnswerWebRequest("GET", "/static/" + std::string(file.name), none, reader);
    EXPECT_EQ(plain.status, 200) << file.name;
    EXPECT_EQ(plain.caching, WebCaching::kRevalidate) << file.name;
    EXPECT_STREQ(plain.contentType, hashed.contentType) << file.name;
    EXPECT_TRUE(plain.body == hashed.body) << file.name;

    std::string otherBuild(file.hashedPath);
    char& digit = otherBuild[otherBuild.rfind('.') - 1];
    digit = digit == '0' ? '1' : '0';
    const WebResponse stale = AnswerWebRequest("GET", otherBuild, none, reader);
    EXPECT_EQ(stale.status, 404) << otherBuild;
    EXPECT_EQ(stale.caching, WebCaching::kNever) << otherBuild;
  }
}

TEST(WebRoutesTest, ATargetThatDecodesToAControlByteIsRefused) {
  const struct {
    std::string_view target;
    bool refused;
  } cases[] = {
      {"/stages/3?page=2", false},
      {"/", false},
      {"", false},
      {std::string_view("/stages/3\0", 10), true},  // a raw NUL, in a target that still holds it
      {"/players/1%00", true},
      {"/players/%001", true},
      {"/api/stages/3?limit=5%00", true},
      {"/api/stages/3?%00=1", true},
      {"/stages/3?page=1%0a", true},
      {"/stages/3?page=1%0A", true},
      {"/stages/3%0d%0aSet-Cookie:x", true},
      {"/x%1f", true},
      {"/x%1F", true},
      {"/x%7f", true},
      {"/x%7F", true},
      {"/x\x01", true},
      {"/x\t", true},
      {"/x\x1f", true},
      {"/x\x7f", true},
      {"/x%20y", false},  // the first byte past the controls
      {"/x%7e", false},   // and the last one before DEL
      {"/x%80%ff", false},  // bytes of UTF-8 and beyond are no controls: the routes judge them
      {"/x\xc3\xab", false},
      {"/x%2500", false},  // "%00" as text, once decoded
      {"/x%%00", true},    // a % that is itself, then an escaped NUL
      {"/x%0", false},     // escapes cut short stand for themselves
      {"/x%", false},
      {"/x%0g", false},
      {"/x%g0", false},
      {"/x?a=b+c", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TargetHoldsControlByte(c.target), c.refused) << '"' << c.target << '"';
  }
}

TEST(WebRoutesTest, ARequestThatSaysTwiceWhereItsBodyEndsIsRefused) {
  const struct {
    const char* name;
    std::vector<std::string_view> headers;
    bool refused;
  } cases[] = {
      {"no body", {"Host", "Accept", "Connection"}, false},
      {"one length", {"Host", "Content-Length"}, false},
      {"chunked", {"Host", "Transfer-Encoding"}, false},
      {"two lengths", {"Content-Length", "Host", "Content-Length"}, true},
      {"two lengths in other cases", {"content-length", "CONTENT-LENGTH"}, true},
      {"a length and chunked", {"Transfer-Encoding", "Content-Length"}, true},
      {"chunked twice", {"transfer-encoding", "Transfer-Encoding"}, true},
      {"a padded length", {"Content-Length "}, true},
      {"a space inside a name", {"Content Length"}, true},
      {"a tab before the colon", {"Host", "Transfer-Encoding\t"}, true},
      {"a control byte in a name", {"X-\x01"}, true},
      {"names that only look alike", {"Content-Lengths", "X-Content-Length", "Transfer-Encodings"}, false},
  };
  for (const auto& c : cases) {
    HeaderTally tally;
    for (std::string_view name : c.headers) TallyHeader(name, &tally);
    EXPECT_EQ(WebRequestRefusal(false, tally) != nullptr, c.refused) << c.name;
    EXPECT_NE(WebRequestRefusal(true, tally), nullptr) << c.name << ", with a control byte in the target";
  }
  // Refused under /api/ in the API's own form, elsewhere as a page; nothing more is read after it.
  const WebResponse api = RefuseWebRequest("/api/players/1", "why");
  EXPECT_EQ(api.status, 400);
  EXPECT_EQ(api.body, "{\"error\":\"why\"}");
  EXPECT_TRUE(api.closeConnection);
  const WebResponse page = RefuseWebRequest("/players/1", "why");
  EXPECT_EQ(page.status, 400);
  EXPECT_NE(page.body.find("<p class=\"meta\">why</p>"), std::string::npos) << page.body;
  EXPECT_TRUE(page.closeConnection);
}

}  // namespace
