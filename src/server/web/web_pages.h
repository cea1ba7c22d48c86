// web_pages.h -- the leaderboard's HTML pages, rendered on the server with every value escaped.
#pragma once

#include <string>
#include <string_view>

#include "server/store/leaderboard_reader.h"

// Appends text with &, <, >, " and ' written as character references.
void AppendEscapedHtml(std::string* out, std::string_view text);

// Set by the web side before it serves, when it serves the browser's game: every page's bar links
// to /play/.
void SetPagesLinkToGame(bool linked);

std::string RenderIndexPage(const StagePage (&tops)[kStageCount]);
std::string RenderStagePage(const StagePage& page, int pageNumber, int pageCount);
std::string RenderPlayerPage(const PlayerCard& card);
std::string RenderErrorPage(int status, std::string_view message);
