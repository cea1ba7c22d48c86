// web_pages.cpp -- the leaderboard's HTML pages, rendered on the server with every value escaped.
#include "server/web/web_pages.h"

#include <atomic>
#include <cstdio>

#include "server/core/hud_time.h"
#include "server/web/web_assets.h"
#include "server/web/web_routes.h"

namespace {

// Builds a page; every value goes through Text or Number, only the page's own markup through Raw.
class CPageWriter {
 public:
  CPageWriter& Raw(std::string_view markup) {
    out_.append(markup);
    return *this;
  }
  // Covers both quote characters too, so the result can stand in element content and inside a
  // quoted attribute alike.
  CPageWriter& Text(std::string_view text) {
    AppendEscapedHtml(&out_, text);
    return *this;
  }
  // The longest long long takes 20 characters with its sign, so 24 bytes hold it and the closing
  // zero.
  CPageWriter& Number(long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", value);
    return Text(text);
  }
  CPageWriter& Time(std::uint16_t time) {
    char text[16];
    FormatHudTime(time, text, sizeof text);
    return Text(text);
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// The frame of every page; live names the API document the page's script polls ("" for none).
// Written before the web side's threads start, read by them: no lock needed, but atomic says so.
std::atomic<bool> g_pagesLinkToGame{false};

// Leaves body and main open for the page's own content; EndPage closes them, so the two are called
// as a pair. kind and live land in data attributes of body, and going through Text turns the & of
// a live address into &amp;, which the browser reads back as &.
void BeginPage(CPageWriter& page, std::string_view title, std::string_view kind, std::string_view live) {
  page.Raw("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>")
      .Text(title)
      .Raw(" \xc2\xb7 Quolva Online</title>\n<link rel=\"stylesheet\" href=\"")
      .Text(WebAssetPath("leaderboard.css"))
      .Raw("\">\n<link rel=\"icon\" href=\"")
      .Text(WebAssetPath("icon.svg"))
      .Raw("\" type=\"image/svg+xml\">\n<script src=\"")
      .Text(WebAssetPath("leaderboard.js"))
      .Raw("\" defer></script>\n</head>\n<body data-page=\"")
      .Text(kind)
      .Raw("\" data-live=\"")
      .Text(live)
      .Raw("\">\n<header class=\"bar\"><a class=\"brand\" href=\"/\">Quolva Online</a>"
           "<span class=\"tag\">Leaderboard</span>");
  if (g_pagesLinkToGame.load(std::memory_order_relaxed)) {
    page.Raw("<a class=\"tag\" href=\"/play/\">Play</a>");
  }
  page.Raw("<span class=\"live\" id=\"live\" title=\"Updates by itself\">live</span></header>\n<main>\n");
}

void EndPage(CPageWriter& page) {
  page.Raw("</main>\n<footer>Times as the game shows them (m:ss.cc). Players with the same time share a rank."
           "</footer>\n</body>\n</html>\n");
}

void PlayerCount(CPageWriter& page, std::int64_t players) {
  page.Number(players).Raw(players == 1 ? " player" : " players");
}

// Three columns, which the cells and the colspan in TableRows have to match.
void TableHead(CPageWriter& page) {
  page.Raw("<thead><tr><th scope=\"col\" class=\"rank\">Rank</th><th scope=\"col\">Player</th>"
           "<th scope=\"col\" class=\"time\">Time</th></tr></thead>\n");
}

// A proven time is marked, with a link that plays its proof in the browser's game.
void TableRows(CPageWriter& page, int stage, const std::vector<LeaderboardRow>& rows) {
  page.Raw("<tbody data-rows>\n");
  if (rows.empty()) {
    page.Raw("<tr class=\"empty\"><td colspan=\"3\">No clears yet</td></tr>\n");
  }
  for (const LeaderboardRow& row : rows) {
    // The key joins player and time: player 812 with time 4210 gives 812:4210. A better time
    // changes the key, a shift in rank alone does not.
    page.Raw("<tr data-key=\"").Number(row.userId).Raw(":").Number(row.time).Raw("\"");
    // Goes by rank, not by row, so with shared ranks more than three rows can be marked: ranks 1,
    // 1, 3, 3 mark four.
    if (row.rank <= 3) {
      page.Raw(" class=\"top").Number(row.rank).Raw("\"");
    }
    page.Raw("><td class=\"rank\">")
        .Number(row.rank)
        .Raw("</td><td><a href=\"/players/")
        .Number(row.userId)
        .Raw("\">#")
        .Number(row.userId)
        .Raw("</a></td><td class=\"time\">")
        .Time(row.time);
    // The address needs the stage as well as the player, which is why stage is passed in. Raw does
    // not escape, so its & is written as &amp; by hand: stage 3 and player 812 lead to
    // /play/?watch=3&player=812.
    if (row.proven) {
      page.Raw(" <span class=\"proven\" title=\"proven: the server replayed this clear\">proven</span>"
               " <a class=\"watch\" href=\"/play/?watch=")
          .Number(stage)
          .Raw("&amp;player=")
          .Number(row.userId)
          .Raw("\">watch</a>");
    }
    page.Raw("</td></tr>\n");
  }
  page.Raw("</tbody>\n");
}

void StageLinks(CPageWriter& page, int current) {
  page.Raw("<nav class=\"stages-nav\" aria-label=\"Stages\">");
  for (int stage = 1; stage <= kStageCount; ++stage) {
    page.Raw("<a href=\"/stages/").Number(stage).Raw("\"");
    if (stage == current) {
      page.Raw(" aria-current=\"page\"");
    }
    page.Raw(">").Number(stage).Raw("</a>");
  }
  page.Raw("</nav>\n");
}

// pageNumber counts from 1 and pageCount is at least 1, as AnswerStage works them out, so a stage
// without players shows Page 1 of 1 with both ends off.
void Pager(CPageWriter& page, int stage, int pageNumber, int pageCount) {
  page.Raw("<nav class=\"pager\" aria-label=\"Pages\" data-pager data-stage=\"")
      .Number(stage)
      .Raw("\" data-page-number=\"")
      .Number(pageNumber)
      .Raw("\" data-page-rows=\"")
      .Number(kStagePageRows)
      .Raw("\">");
  // At either end the link becomes a plain span, so no link leads to page 0 or past the last page.
  if (pageNumber > 1) {
    page.Raw("<a rel=\"prev\" href=\"/stages/").Number(stage).Raw("?page=").Number(pageNumber - 1).Raw("\">Previous</a>");
  } else {
    page.Raw("<span class=\"off\">Previous</span>");
  }
  page.Raw("<span class=\"where\">Page ").Number(pageNumber).Raw(" of ").Number(pageCount).Raw("</span>");
  if (pageNumber < pageCount) {
    page.Raw("<a rel=\"next\" href=\"/stages/").Number(stage).Raw("?page=").Number(pageNumber + 1).Raw("\">Next</a>");
  } else {
    page.Raw("<span class=\"off\">Next</span>");
  }
  page.Raw("</nav>\n");
}

}  // namespace

// Goes through the source once and never looks at what it appended, so the & of an added reference
// is not escaped again: a<b becomes a&lt;b. Bytes of multi-byte UTF-8 characters match none of the
// five cases and pass through whole.
void AppendEscapedHtml(std::string* out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out->append("&amp;"); break;
      case '<': out->append("&lt;"); break;
      case '>': out->append("&gt;"); break;
      case '"': out->append("&quot;"); break;
      case '\'': out->append("&#39;"); break;
      default: out->push_back(c); break;
    }
  }
}

std::string RenderIndexPage(const StagePage (&tops)[kStageCount]) {
  CPageWriter page;
  BeginPage(page, "Stage records", "index", "/api/stages");
  page.Raw("<h1>Stage records</h1>\n<div class=\"stages\">\n");
  for (const StagePage& top : tops) {
    page.Raw("<section class=\"stage\" data-stage=\"")
        .Number(top.stage)
        .Raw("\" aria-labelledby=\"stage-")
        .Number(top.stage)
        .Raw("\">\n<h2 id=\"stage-")
        .Number(top.stage)
        .Raw("\"><a href=\"/stages/")
        .Number(top.stage)
        .Raw("\">Stage ")
        .Number(top.stage)
        .Raw("</a> <span class=\"count\" data-count>");
    PlayerCount(page, top.players);
    // The caption has ten as a fixed word, so it has to change together with kTopRows, which sets
    // how many rows AnswerIndex reads.
    page.Raw("</span></h2>\n<table>\n<caption class=\"sr\">Top ten of stage ")
        .Number(top.stage)
        .Raw("</caption>\n");
    TableHead(page);
    TableRows(page, top.stage, top.rows);
    page.Raw("</table>\n</section>\n");
  }
  page.Raw("</div>\n");
  EndPage(page);
  return page.Take();
}

std::string RenderStagePage(const StagePage& stagePage, int pageNumber, int pageCount) {
  CPageWriter page;
  char title[32];
  std::snprintf(title, sizeof title, "Stage %d", stagePage.stage);
  char live[64];
  // The script's document covers exactly the rows of this page: page 2 of stage 3 at 50 rows a
  // page gives /api/stages/3?offset=50&limit=50. The offset comes from the page as read, so the
  // reader must have filled it in. Three ints of the longest form, 11 characters each, still fit
  // in 64 bytes.
  std::snprintf(live, sizeof live, "/api/stages/%d?offset=%d&limit=%d", stagePage.stage, stagePage.offset,
                kStagePageRows);
  BeginPage(page, title, "stage", live);
  StageLinks(page, stagePage.stage);
  page.Raw("<h1>").Text(title).Raw("</h1>\n<p class=\"meta\" data-count>");
  PlayerCount(page, stagePage.players);
  page.Raw("</p>\n<table class=\"full\">\n<caption class=\"sr\">").Text(title).Raw(", page ").Number(pageNumber)
      .Raw("</caption>\n");
  TableHead(page);
  TableRows(page, stagePage.stage, stagePage.rows);
  page.Raw("</table>\n");
  Pager(page, stagePage.stage, pageNumber, pageCount);
  EndPage(page);
  return page.Take();
}

std::string RenderPlayerPage(const PlayerCard& card) {
  CPageWriter page;
  char title[32];
  std::snprintf(title, sizeof title, "Player #%u", static_cast<unsigned>(card.id));
  char live[32];
  std::snprintf(live, sizeof live, "/api/players/%u", static_cast<unsigned>(card.id));
  BeginPage(page, title, "player", live);
  page.Raw("<h1>").Text(title).Raw("</h1>\n<p class=\"meta\">Best time and rank on each stage</p>\n"
                                   "<table class=\"full player\">\n<caption class=\"sr\">")
      .Text(title)
      .Raw("</caption>\n<thead><tr><th scope=\"col\">Stage</th><th scope=\"col\" class=\"time\">Best time</th>"
           "<th scope=\"col\" class=\"rank\">Rank</th><th scope=\"col\" class=\"of\">Players</th></tr></thead>\n"
           "<tbody data-rows>\n");
  // Each stage gets a row, cleared or not, numbered one above its index.
  for (int i = 0; i < kStageCount; ++i) {
    const PlayerStage& entry = card.stages[i];
    page.Raw("<tr data-key=\"").Number(i + 1).Raw(":");
    // An uncleared stage keeps an empty time in its key, such as 5: for stage 5, so a first clear
    // changes it.
    if (entry.cleared) {
      page.Number(entry.time);
    }
    page.Raw("\"");
    // rank is looked at only for a cleared stage, as PlayerJson does; an uncleared one shows
    // dashes in both cells.
    if (entry.cleared && entry.rank <= 3) {
      page.Raw(" class=\"top").Number(entry.rank).Raw("\"");
    }
    page.Raw("><th scope=\"row\"><a href=\"/stages/").Number(i + 1).Raw("\">Stage ").Number(i + 1).Raw("</a></th>");
    if (entry.cleared) {
      page.Raw("<td class=\"time\">").Time(entry.time).Raw("</td><td class=\"rank\">").Number(entry.rank).Raw("</td>");
    } else {
      page.Raw("<td class=\"time none\">\xe2\x80\x94</td><td class=\"rank none\">\xe2\x80\x94</td>");
    }
    page.Raw("<td class=\"of\">").Number(entry.players).Raw("</td></tr>\n");
  }
  page.Raw("</tbody>\n</table>\n");
  EndPage(page);
  return page.Take();
}

// PageError passes the same status here and to the response, so the title and the HTTP status
// agree.
std::string RenderErrorPage(int status, std::string_view message) {
  CPageWriter page;
  char title[32];
  std::snprintf(title, sizeof title, "Error %d", status);
  BeginPage(page, title, "error", "");
  page.Raw("<h1>").Text(title).Raw("</h1>\n<p class=\"meta\">").Text(message).Raw(
      "</p>\n<p><a href=\"/\">Back to the stage records</a></p>\n");
  EndPage(page);
  return page.Take();
}

// One flag for the whole process; a page rendered before a change keeps its bar, as does one held
// by CPageCache.
void SetPagesLinkToGame(bool linked) { g_pagesLinkToGame.store(linked, std::memory_order_relaxed); }
