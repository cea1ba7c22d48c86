// web_routes_test.cpp -- the web routes without a server: a stage page's pager, and the requests refused before routing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

 protected:
  bool Begin() override { return true; }
  void End() override {}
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
