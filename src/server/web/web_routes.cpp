// web_routes.cpp -- what each web path answers: validation, the read, and the page or JSON it renders.
#include "server/web/web_routes.h"

#include "proof/proof_format.h"
#include "server/core/proof_request.h"
#include "server/web/page_cache.h"
#include "server/web/web_json.h"
#include "server/web/web_pages.h"

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json";
constexpr const char* kText = "text/plain; charset=utf-8";
// Rounds up: ids up to 65535 at 50 rows a page give 65584 / 50 = 1311, which the message in
// AnswerStage spells out as fixed text.
constexpr int kMaxStagePages = (kHighestUserId + kStagePageRows - 1) / kStagePageRows;

// Leaves caching and closeConnection as WebResponse sets them; AnswerAsset and RefuseWebRequest
// change theirs afterwards.
WebResponse Respond(WebRoute route, int status, const char* contentType, std::string body) {
  WebResponse response;
  response.route = route;
  response.status = status;
  response.contentType = contentType;
  response.body = std::move(body);
  return response;
}

WebResponse PageError(WebRoute route, int status, std::string_view message) {
  return Respond(route, status, kHtml, RenderErrorPage(status, message));
}

WebResponse ApiError(WebRoute route, int status, std::string_view message) {
  return Respond(route, status, kJson, ErrorJson(message));
}

// The same message as JSON for the API, as a page for a browser.
WebResponse Error(WebRoute route, bool api, int status, std::string_view message) {
  return api ? ApiError(route, status, message) : PageError(route, status, message);
}

// 503 says the request was fine and may be tried again, and CPageCache keeps nothing but 200, so a
// failed read is not served on.
WebResponse ReadFailed(WebRoute route, bool api) {
  return Error(route, api, 503, "the scores cannot be read right now");
}

// A query parameter within low..high, fallback when it is absent; false when present but bad.
bool ReadParameter(const QueryLookup& query, const char* name, int low, int high, int fallback, int* value) {
  // An empty value is present, not absent: ParseWebNumber turns it down and the caller answers 400
  // rather than the fallback.
  const char* text = query(name);
  if (text == nullptr) {
    *value = fallback;
    return true;
  }
  return ParseWebNumber(text, low, high, value);
}

WebResponse AnswerIndex(CLeaderboardReader& reader, bool api) {
  const WebRoute route = api ? WebRoute::ApiStages : WebRoute::Index;
  StagePage tops[kStageCount];
  if (!reader.ReadStageTops(kTopRows, tops)) {
    return ReadFailed(route, api);
  }
  return api ? Respond(route, 200, kJson, StagesJson(tops)) : Respond(route, 200, kHtml, RenderIndexPage(tops));
}

WebResponse AnswerStage(std::string_view number, const QueryLookup& query, CLeaderboardReader& reader, bool api) {
  const WebRoute route = api ? WebRoute::ApiStage : WebRoute::StagePage;
  int stage = 0;
  if (!ParseWebNumber(number, 1, kStageCount, &stage)) {
    // The 14 is fixed text; the check itself goes by kStageCount.
    return Error(route, api, 400, "stage must be a number from 1 to 14");
  }
  StagePage page;
  if (api) {
    int offset = 0;
    int limit = 0;
    if (!ReadParameter(query, "offset", 0, kApiMaxOffset, 0, &offset)) {
      return ApiError(route, 400, "offset must be a number from 0 to 65535");
    }
    if (!ReadParameter(query, "limit", 1, kApiMaxLimit, kApiDefaultLimit, &limit)) {
      return ApiError(route, 400, "limit must be a number from 1 to 100");
    }
    if (!reader.ReadStagePage(stage, offset, limit, &page)) {
      return ReadFailed(route, api);
    }
    return Respond(route, 200, kJson, StageJson(page, limit));
  }
  int pageNumber = 1;
  if (!ReadParameter(query, "page", 1, kMaxStagePages, 1, &pageNumber)) {
    return PageError(route, 400, "page must be a number from 1 to 1311");
  }
  // Pages count from 1 and offsets from 0: page 3 at 50 rows a page starts at offset 100.
  if (!reader.ReadStagePage(stage, (pageNumber - 1) * kStagePageRows, kStagePageRows, &page)) {
    return ReadFailed(route, api);
  }
  // Rounds up, so 101 players at 50 rows a page make 3 pages. Without players there is still page
  // 1, which shows the empty table instead of a 404.
  const int pageCount = page.players == 0 ? 1 : static_cast<int>((page.players + kStagePageRows - 1) / kStagePageRows);
  // Can only be checked after the read, since the player count comes with the rows.
  if (pageNumber > pageCount) {
    return PageError(route, 404, "this stage's table has no such page");
  }
  return Respond(route, 200, kHtml, RenderStagePage(page, pageNumber, pageCount));
}

WebResponse AnswerPlayer(std::string_view number, CLeaderboardReader& reader, bool api) {
  const WebRoute route = api ? WebRoute::ApiPlayer : WebRoute::PlayerPage;
  int id = 0;
  if (!ParseWebNumber(number, 0, kHighestUserId, &id)) {
    return Error(route, api, 400, "a player id is a number from 0 to 65535");
  }
  PlayerCard card;
  switch (reader.ReadPlayer(static_cast<std::uint16_t>(id), &card)) {
    case ReadOutcome::Failed:
      return ReadFailed(route, api);
    case ReadOutcome::NotFound:
      return Error(route, api, 404, "no player has this id");
    case ReadOutcome::Found:
      break;
  }
  return api ? Respond(route, 200, kJson, PlayerJson(card))
             : Respond(route, 200, kHtml, RenderPlayerPage(card));
}

WebResponse AnswerProof(std::string_view rest, CLeaderboardReader& reader) {
  constexpr WebRoute route = WebRoute::ApiProof;
  const std::size_t slash = rest.find('/');
  int stage = 0;
  int id = 0;
  // The missing slash has to be tested first, for npos + 1 wraps to 0 and the second number would
  // be the whole text. 3/812 splits into stage 3 and player 812; a second slash fails, being no
  // digit. Ids start at 1 here, while AnswerPlayer takes 0 too.
  if (slash == std::string_view::npos || !ParseWebNumber(rest.substr(0, slash), 1, kStageCount, &stage) ||
      !ParseWebNumber(rest.substr(slash + 1), 1, kHighestUserId, &id)) {
    return ApiError(route, 400, "a proof's address is /api/proofs/<stage 1..14>/<player 1..65535>");
  }
  std::vector<std::uint8_t> bytes;
  switch (reader.ReadProof(stage, static_cast<std::uint16_t>(id), &bytes)) {
    case ReadOutcome::Failed:
      return ReadFailed(route, true);
    case ReadOutcome::NotFound:
      return ApiError(route, 404, "this player has no proven clear of this stage");
    case ReadOutcome::Found:
      break;
  }
  // Built from both ends of the vector, so zero bytes inside the proof do not cut the body short.
  return Respond(route, 200, kProofType, std::string(bytes.begin(), bytes.end()));
}

WebResponse AnswerAsset(std::string_view path) {
  WebAsset asset;
  if (!FindWebAsset(path, &asset)) {
    return PageError(WebRoute::Other, 404, "there is nothing at this address");
  }
  WebResponse response = Respond(WebRoute::Asset, 200, asset.contentType, std::string(asset.body));
  response.caching = asset.caching;
  return response;
}

// lower must be lower case already.
bool SameIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) {
      return false;
    }
  }
  return true;
}

// 0..15, or -1 for a character that is no hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

// Called once for each header with one tally for the whole request. A name such as Content-Length
// with a trailing space differs in size and does not count as a length, but it does count as
// malformed.
void TallyHeader(std::string_view name, HeaderTally* tally) {
  if (SameIgnoringCase(name, "content-length")) {
    ++tally->contentLengths;
  } else if (SameIgnoringCase(name, "transfer-encoding")) {
    ++tally->transferEncodings;
  }
  for (char c : name) {
    // The cast keeps bytes of 0x80 and above from being negative where char is signed and so
    // passing for control characters. The return counts a name once however many such bytes it
    // has.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) {
      ++tally->malformedNames;
      return;
    }
  }
}

bool TargetHoldsControlByte(std::string_view target) {
  for (std::size_t i = 0; i < target.size(); ++i) {
    int byte = static_cast<unsigned char>(target[i]);
    // Decoded as the HTTP library decodes: % and two hex digits are one byte, any other % itself.
    if (byte == '%' && i + 2 < target.size() && HexDigit(target[i + 1]) >= 0 && HexDigit(target[i + 2]) >= 0) {
      // %0A gives 0 * 16 + 10 = 10 and is found below. Decoding is done once: %250A gives a
      // percent sign, then 0 and A as plain characters, so it passes.
      byte = HexDigit(target[i + 1]) * 16 + HexDigit(target[i + 2]);
      i += 2;
    }
    if (byte < 0x20 || byte == 0x7F) {
      return true;
    }
  }
  return false;
}

const char* WebRequestRefusal(bool targetHoldsControlByte, const HeaderTally& headers) {
  if (targetHoldsControlByte) {
    return "the address holds a control character";
  }
  // The sum counts both kinds, so one Content-Length beside one Transfer-Encoding makes 2 and is
  // refused, as are two Content-Length headers that agree.
  if (headers.contentLengths + headers.transferEncodings > 1) {
    return "the request says more than once where its body ends";
  }
  if (headers.malformedNames > 0) {
    return "a header name holds a space or a control character";
  }
  return nullptr;
}

// Can be asked twice: with a null body it judges the method, type and lengths alone and returns
// the verdict untouched, with the body it also fills in the request. Checks run in order and the
// first that fails decides the status.
ExchangeVerdict CheckExchangeRequest(std::string_view method, const char* contentType,
                                     long long declaredLength, const std::uint8_t* body,
                                     std::size_t size, bool bodyTooLong) {
  ExchangeVerdict verdict;
  auto refuse = [&verdict](int status, std::string_view message) {
    verdict.status = status;
    verdict.refusal = ApiError(WebRoute::Exchange, status, message);
    return verdict;
  };
  if (method != "POST") return refuse(405, "the exchange is a POST");
  // The type says the body is bytes; a form or text body is not a game's request.
  if (contentType == nullptr || std::string_view(contentType) != kExchangeType) {
    return refuse(415, "the exchange's body is application/octet-stream");
  }
  if (bodyTooLong || declaredLength > kProofLongestBytes) {
    return refuse(413, "no request of the game is that long");
  }
  if (body == nullptr) return verdict;
  // A proof goes to the score server whole, which judges it as it judges one that came by TCP.
  if (HasProofLength(body, size) && size >= 4 && body[2] == kProofRequestKind && body[3] == 0) {
    verdict.request.kind = RequestKind::Proof;
    // Points into body instead of copying, so body has to stay alive and unchanged until the
    // request has been relayed.
    verdict.request.proof = body;
    verdict.request.proofLength = static_cast<int>(size);
    return verdict;
  }
  // This bound is for the other requests, so it has to follow the proof case, which answers to
  // kProofLongestBytes alone.
  if (size > static_cast<std::size_t>(kLongestRequest)) {
    return refuse(413, "no request of the game is that long");
  }
  ScoreRequest request;
  // The same parse as the TCP side: a request short of its length or with anything past it is
  // not the game's, nor one whose fields the game could not have sent.
  if (ParseScoreRequest(body, size, &request) != ParseOutcome::Complete) {
    return refuse(400, "not a request the game sends");
  }
  verdict.request = request;
  return verdict;
}

WebResponse ExchangeAnswer(const std::uint8_t* reply, int replyLength) {
  if (replyLength < 0) {
    return ApiError(WebRoute::Exchange, 503, "the score server cannot answer right now");
  }
  WebResponse response;
  response.route = WebRoute::Exchange;
  // A length of 0 is an exchange that worked but has nothing to say, hence 204 with an empty body;
  // below 0 has already become 503.
  response.status = replyLength == 0 ? 204 : 200;
  response.contentType = kExchangeType;
  response.body.assign(reinterpret_cast<const char*>(reply), static_cast<std::size_t>(replyLength));
  return response;
}

WebResponse RefuseWebRequest(std::string_view path, const char* reason) {
  WebResponse response = Error(WebRoute::Other, path.starts_with("/api/"), 400, reason);
  // Once it is unclear where a request ends, the bytes after it cannot be taken for the next one,
  // so the connection is not used again.
  response.closeConnection = true;
  return response;
}

// Takes digits only, no sign or space, and leaves *value alone on failure. Leading zeros pass: 007
// is 7.
bool ParseWebNumber(std::string_view text, int low, int high, int* value) {
  constexpr std::size_t kMostDigits = 5;  // every number the web side takes fits in five
  if (text.empty() || text.size() > kMostDigits) {
    return false;
  }
  int parsed = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    // Five digits reach 99999 at most, so this cannot overflow a 32-bit int; 65536 parses and then
    // falls to the range check when high is 65535.
    parsed = parsed * 10 + (c - '0');
  }
  if (parsed < low || parsed > high) {
    return false;
  }
  *value = parsed;
  return true;
}

WebResponse AnswerWebRequest(std::string_view method, std::string_view path, const QueryLookup& query,
                             CLeaderboardReader& reader, CPageCache* cache) {
  if (method != "GET" && method != "HEAD") {
    return Respond(WebRoute::Other, 405, kText, "only GET and HEAD are answered here\n");
  }
  if (cache != nullptr) {
    const int slot = CPageCache::SlotOf(path, query);
    if (slot >= 0) {
      // The inner call passes a null cache, so it goes on to the routes below; with the cache it
      // would come back to the same slot and lock a mutex this thread already holds. GET and HEAD
      // share a slot, since nothing past the check above looks at the method.
      return cache->Answer(slot, reader, [&] { return AnswerWebRequest(method, path, query, reader, nullptr); });
    }
  }
  constexpr std::string_view kStages = "/stages/";
  constexpr std::string_view kPlayers = "/players/";
  constexpr std::string_view kApiStages = "/api/stages/";
  constexpr std::string_view kApiPlayers = "/api/players/";
  constexpr std::string_view kApiProofs = "/api/proofs/";
  if (path == "/") {
    return AnswerIndex(reader, false);
  }
  if (path == "/api/stages") {
    return AnswerIndex(reader, true);
  }
  if (path.starts_with(kStages)) {
    return AnswerStage(path.substr(kStages.size()), query, reader, false);
  }
  if (path.starts_with(kApiStages)) {
    return AnswerStage(path.substr(kApiStages.size()), query, reader, true);
  }
  if (path.starts_with(kPlayers)) {
    return AnswerPlayer(path.substr(kPlayers.size()), reader, false);
  }
  if (path.starts_with(kApiPlayers)) {
    return AnswerPlayer(path.substr(kApiPlayers.size()), reader, true);
  }
  if (path.starts_with(kApiProofs)) {
    return AnswerProof(path.substr(kApiProofs.size()), reader);
  }
  if (path == "/healthz") {
    return reader.Ping() ? Respond(WebRoute::Health, 200, kText, "ok\n")
                         : Respond(WebRoute::Health, 503, kText, "the score database does not answer\n");
  }
  if (path == "/metrics") {
    return Respond(WebRoute::Metrics, 200, "text/plain; version=0.0.4; charset=utf-8", FormatMetrics());
  }
  if (path.starts_with("/static/")) {
    return AnswerAsset(path);
  }
  // Stands after the API routes, which it would otherwise swallow, and only gives unknown API
  // paths their 404 as JSON.
  if (path.starts_with("/api/")) {
    return ApiError(WebRoute::Other, 404, "there is nothing at this address");
  }
  return PageError(WebRoute::Other, 404, "there is nothing at this address");
}
