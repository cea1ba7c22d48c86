// web_pages_test.cpp -- the HTML escaper every value on the leaderboard's pages goes through.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "server/web/web_pages.h"

namespace {

std::string Escaped(std::string_view text) {
  std::string out;
  AppendEscapedHtml(&out, text);
  return out;
}

TEST(WebPagesTest, TheEscaperWritesEachMarkupCharacterAsAReferenceAndLeavesTheRest) {
  const struct {
    std::string_view text;
    std::string_view html;
  } cases[] = {
      {"&", "&amp;"},
      {"<", "&lt;"},
      {">", "&gt;"},
      {"\"", "&quot;"},
      {"'", "&#39;"},
      {"", ""},
      {"Stage 14, player #65535: 1:02.50 (rank 3/7) = top; 100% -_/\\?`~!@$^*()[]{}|+",
       "Stage 14, player #65535: 1:02.50 (rank 3/7) = top; 100% -_/\\?`~!@$^*()[]{}|+"},
      {"\"><script>alert('x')</script>", "&quot;&gt;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"&amp; &lt;", "&amp;amp; &amp;lt;"},  // text that looks escaped is text
      {"<<&&>>", "&lt;&lt;&amp;&amp;&gt;&gt;"},
      {"Zo\xc3\xab \xc2\xb7 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae", "Zo\xc3\xab \xc2\xb7 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae"},
      {"\xc3\xab<\xe6\x97\xa5>", "\xc3\xab&lt;\xe6\x97\xa5&gt;"},
      {std::string_view("a\0<b", 4), std::string_view("a\0&lt;b", 7)},  // a NUL does not end the text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Escaped(c.text), c.html) << '"' << c.text << '"';
  }
  // Every other byte, UTF-8's lead and continuation bytes among them, passes through as it is.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    if (std::string_view("&<>\"'").find(c) != std::string_view::npos) continue;
    EXPECT_EQ(Escaped(std::string_view(&c, 1)), std::string(1, c)) << "byte " << byte;
  }
  // It appends: what the page holds already stays.
  std::string page = "<td>";
  AppendEscapedHtml(&page, "a<b");
  EXPECT_EQ(page, "<td>a&lt;b");
}

}  // namespace
