// web_routes_test.cpp -- which requests the web side refuses before routing them.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "server/web_routes.h"

namespace {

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
