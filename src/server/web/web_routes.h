// web_routes.h -- what each web path answers: validation, the read, and the page or JSON it renders.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "server/core/score_protocol.h"
#include "server/core/server_stats.h"
#include "server/store/leaderboard_reader.h"
#include "server/web/web_assets.h"

inline constexpr int kTopRows = 10;          // each stage's rows on the front page
inline constexpr int kStagePageRows = 50;    // rows per page of a stage's table
inline constexpr int kApiDefaultLimit = 50;
inline constexpr int kApiMaxLimit = 100;
inline constexpr int kApiMaxOffset = kHighestUserId;  // no stage has more players than ids

struct WebResponse {
  int status = 200;
  WebRoute route = WebRoute::Other;
  const char* contentType = "text/html; charset=utf-8";
  WebCaching caching = WebCaching::kNever;  // only assets may be kept
  bool closeConnection = false;  // what follows this request on its connection cannot be trusted
  std::string body;
};

// What the HTTP server found among a request's header names before it routes the request.
struct HeaderTally {
  int contentLengths = 0;     // the two headers that say where the body ends
  int transferEncodings = 0;
  int malformedNames = 0;     // names holding a space or a control character
};

// The decoded value of a query parameter, or null when the request has none of that name.
using QueryLookup = std::function<const char*(const char* name)>;

class CPageCache;

// Called by the HTTP server for every request it accepted, on one of its threads, with a reader
// that thread holds alone. path is the decoded path without the query. With a cache, the answers
// every open browser polls are made once per commit (CPageCache).
WebResponse AnswerWebRequest(std::string_view method, std::string_view path, const QueryLookup& query,
                             CLeaderboardReader& reader, CPageCache* cache = nullptr);

// Called by the HTTP server for every header of a request, with the name as it came.
void TallyHeader(std::string_view name, HeaderTally* tally);

// Called by the HTTP server with the request target exactly as it came (path and query, escapes
// not decoded): true when any byte of it, raw or %-escaped, is a control character (below 0x20,
// or 0x7F).
bool TargetHoldsControlByte(std::string_view target);

// Called by the HTTP server before AnswerWebRequest: the reason to refuse a request whose target
// holds a control byte, that says more than once or both ways where its body ends, or that has a
// header name with a space in it ("Content-Length : 5"); null to answer it. Each is how a request
// smuggled past a proxy looks: a proxy that takes the other Content-Length, reads the padded name
// as a length or cuts the path at the NUL where the web side does not sees another request.
const char* WebRequestRefusal(bool targetHoldsControlByte, const HeaderTally& headers);

// The 400 for a refused request (JSON under /api/, a page elsewhere); the connection closes after
// it, since whatever follows on it may be the smuggled rest of this one.
WebResponse RefuseWebRequest(std::string_view path, const char* reason);

// GET /api/proofs/<stage>/<player>: the proof of the player's fastest proven clear of the stage,
// its wire bytes exactly as the game sent them.
inline constexpr const char* kProofType = "application/octet-stream";

// The score exchange over HTTP, POST /api/exchange: the body is the protocol's request, byte for
// byte, and the answer the reply's bytes (or none where the TCP side closes without a reply).
inline constexpr const char* kExchangePath = "/api/exchange";
inline constexpr const char* kExchangeType = "application/octet-stream";

// What the web side makes of an exchange before the score server sees it: a status to answer at
// once, or (status 0) the request to relay.
struct ExchangeVerdict {
  int status = 0;  // 405 not a POST, 415 not octet-stream, 413 more bytes than any request, 400 not a request the game sends
  WebResponse refusal;  // the answer when status is not 0
  ScoreRequest request;
};

// Called by the HTTP server for a request to kExchangePath once its headers are in (body null)
// and again with its body (at most kProofLongestBytes + 1 bytes kept; more, and bodyTooLong is set).
// A body whose length word is a proof's is relayed as it is (request.kind Proof, its bytes the
// body's), for the score server to judge as it judges one from TCP.
// contentType is the header's value, null when absent; declaredLength the Content-Length's, -1
// when absent. Without a body only the headers are judged: a status 0 then means "read the body".
ExchangeVerdict CheckExchangeRequest(std::string_view method, const char* contentType,
                                     long long declaredLength, const std::uint8_t* body,
                                     std::size_t size, bool bodyTooLong);

// The answer to a relayed exchange: 200 with the reply's bytes, 204 for none, 503 when the score
// server could not take or answer it in time (replyLength -1).
WebResponse ExchangeAnswer(const std::uint8_t* reply, int replyLength);

// "12", "0", "00012" into a number in low..high; false for anything else (signs, spaces, letters,
// empty, too many digits).
bool ParseWebNumber(std::string_view text, int low, int high, int* value);
