// fuzz_web_request.cpp -- libFuzzer target: any method, target and header names the web side can be handed.
#include <microhttpd.h>
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "server/web/web_routes.h"

namespace {

// A fixed table in memory: every stage has a few hundred players, many of them tied.
class CFixedReader final : public CLeaderboardReader {
 public:
  CFixedReader() {
    for (int stage = 1; stage <= kStageCount; ++stage) {
      for (int player = 1; player <= 40 * stage; ++player) {
        times_[stage - 1].push_back({0, static_cast<std::uint16_t>(player),
                                     static_cast<std::uint16_t>(1000 + (player / 4) * 7)});
      }
    }
  }
  bool ReadSchemaVersion(int* version) override {
    *version = 1;
    return true;
  }
  ReadOutcome ReadProof(int stage, std::uint16_t id, std::vector<std::uint8_t>* bytes) override {
    bytes->assign({static_cast<std::uint8_t>(stage), static_cast<std::uint8_t>(id), 0, 0xFF});
    return id % 2 == 0 ? ReadOutcome::Found : ReadOutcome::NotFound;
  }

 protected:
  bool Begin(int) override { return true; }
  bool End() override { return true; }
  bool CountStage(int stage, std::int64_t* count) override {
    *count = static_cast<std::int64_t>(Table(stage).size());
    return true;
  }
  bool CountFaster(int stage, int time, std::int64_t* count) override {
    *count = 0;
    for (const LeaderboardRow& row : Table(stage)) *count += row.time < time ? 1 : 0;
    return true;
  }
  bool ReadRows(int stage, int offset, int limit, std::vector<LeaderboardRow>* rows) override {
    const auto& table = Table(stage);
    for (int i = offset; i < offset + limit && i < static_cast<int>(table.size()); ++i) rows->push_back(table[i]);
    return true;
  }
  bool PlayerExists(std::uint16_t id, bool* exists) override {
    *exists = id >= 1 && id <= 40 * kStageCount;
    return true;
  }
  bool ReadPlayerTimes(std::uint16_t id, int (&times)[kStageCount]) override {
    for (int stage = 1; stage <= kStageCount; ++stage) {
      times[stage - 1] = id <= 40 * stage ? 1000 + (id / 4) * 7 : -1;
    }
    return true;
  }

 private:
  const std::vector<LeaderboardRow>& Table(int stage) const {
    if (stage < 1 || stage > kStageCount) std::abort();  // the routes must never ask for another stage
    return times_[stage - 1];
  }
  std::vector<LeaderboardRow> times_[kStageCount];
};

constexpr int kKnownStatuses[] = {200, 400, 404, 405, 503};

// Decodes as libmicrohttpd decodes what it hands the web side: its own unescaping, '+' as a space
// in the query. The length it returns counts what follows an escaped NUL too.
std::string Unescape(std::string_view text, bool plusIsSpace) {
  std::string out(text);
  if (plusIsSpace) {
    for (char& c : out) c = c == '+' ? ' ' : c;
  }
  out.resize(MHD_http_unescape(out.data()));
  return out;
}

bool HoldsControlByte(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

// Input: method, NUL, the request target as sent (path and query, escapes not decoded), NUL, then
// header lines split by '\n' ("Name: value"; only the name counts, and the value of Content-Type),
// then, after an empty line, the body (which only the exchange reads).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CFixedReader reader;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t methodEnd = input.find('\0');
  const std::string_view method = input.substr(0, methodEnd);
  const std::string_view rest = methodEnd == std::string_view::npos ? std::string_view() : input.substr(methodEnd + 1);
  const std::size_t targetEnd = rest.find('\0');
  const std::string_view target = rest.substr(0, targetEnd);
  std::string_view lines = targetEnd == std::string_view::npos ? std::string_view() : rest.substr(targetEnd + 1);

  HeaderTally tally;
  int framingHeaders = 0;
  std::string_view body;
  std::string contentType;
  bool haveContentType = false;
  while (!lines.empty()) {
    const std::size_t lineEnd = lines.find('\n');
    if (lineEnd == 0) {
      body = lines.substr(1);
      break;
    }
    const std::string_view line = lines.substr(0, lineEnd);
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos &&
        strcasecmp(std::string(line.substr(0, colon)).c_str(), "content-type") == 0) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      contentType = std::string(value);
      haveContentType = true;
    }
    const std::string name(lines.substr(0, std::min(lineEnd, lines.find(':'))));
    TallyHeader(name, &tally);
    framingHeaders += strcasecmp(name.c_str(), "content-length") == 0 || strcasecmp(name.c_str(), "transfer-encoding") == 0;
    lines = lineEnd == std::string_view::npos ? std::string_view() : lines.substr(lineEnd + 1);
  }

  const std::size_t queryStart = target.find('?');
  const std::string path = Unescape(target.substr(0, queryStart), false);
  bool controlDecoded = HoldsControlByte(path);
  std::map<std::string, std::string> query;
  if (queryStart != std::string_view::npos) {
    std::string_view pairs = target.substr(queryStart + 1);
    while (!pairs.empty()) {
      const std::size_t amp = pairs.find('&');
      const std::string_view pair = pairs.substr(0, amp);
      const std::size_t eq = pair.find('=');
      const std::string name = Unescape(pair.substr(0, eq), true);
      const std::string value = eq == std::string_view::npos ? "" : Unescape(pair.substr(eq + 1), true);
      controlDecoded = controlDecoded || HoldsControlByte(name) || HoldsControlByte(value);
      query.emplace(name, value);
      pairs = amp == std::string_view::npos ? std::string_view() : pairs.substr(amp + 1);
    }
  }
  const QueryLookup lookup = [&query](const char* name) -> const char* {
    const auto found = query.find(name);
    return found == query.end() ? nullptr : found->second.c_str();
  };

  // Nothing that decodes to a control byte, and no request that says twice where its body ends,
  // reaches the routes; a refusal ends its connection.
  const char* refusal = WebRequestRefusal(TargetHoldsControlByte(target), tally);
  if ((controlDecoded || framingHeaders > 1) && refusal == nullptr) std::abort();
  // The exchange, as the HTTP server takes it: its headers judged first, then its body.
  if (refusal == nullptr && path == kExchangePath) {
    const char* type = haveContentType ? contentType.c_str() : nullptr;
    // The server's body buffer is never null, an empty body included (null asks for the headers alone).
    static const std::uint8_t kNoBytes[1] = {};
    const auto* bytes = body.empty() ? kNoBytes : reinterpret_cast<const std::uint8_t*>(body.data());
    const bool tooLong = body.size() > static_cast<std::size_t>(kLongestRequest);
    const ExchangeVerdict early = CheckExchangeRequest(method, type, static_cast<long long>(body.size()), nullptr, 0, false);
    const ExchangeVerdict verdict = CheckExchangeRequest(
        method, type, static_cast<long long>(body.size()), bytes,
        tooLong ? static_cast<std::size_t>(kLongestRequest) + 1 : body.size(), tooLong);
    for (const ExchangeVerdict* v : {&early, &verdict}) {
      const int st = v->status;
      if (st != 0 && st != 400 && st != 405 && st != 413 && st != 415) std::abort();
      if (st != 0 && nlohmann::json::parse(v->refusal.body, nullptr, false).is_discarded()) std::abort();
    }
    if (early.status != 0 && verdict.status != early.status) std::abort();  // the body cannot undo a refusal
    // Only a whole request the game could send is relayed: a POST of bytes, exactly one request long.
    if (verdict.status == 0 &&
        (method != "POST" || type == nullptr || std::string_view(type) != kExchangeType ||
         (body.size() != static_cast<std::size_t>(kHelloLength) && body.size() != static_cast<std::size_t>(kResultLength)))) {
      std::abort();
    }
    return 0;
  }
  const WebResponse response =
      refusal != nullptr ? RefuseWebRequest(path, refusal) : AnswerWebRequest(method, path, lookup, reader);
  if (refusal != nullptr && (response.status != 400 || !response.closeConnection)) std::abort();

  bool known = false;
  for (int status : kKnownStatuses) known = known || status == response.status;
  if (!known) std::abort();
  if (std::string_view(response.contentType) == "application/json") {
    const nlohmann::json document = nlohmann::json::parse(response.body, nullptr, false);
    if (document.is_discarded()) std::abort();
    if (document.contains("entries") && document["entries"].size() > static_cast<std::size_t>(kApiMaxLimit)) std::abort();
  }
  // Nothing from the request is written into a page unescaped: only the pages' own script tag.
  std::size_t scripts = 0;
  for (std::size_t at = response.body.find("<script"); at != std::string::npos; at = response.body.find("<script", at + 1)) {
    ++scripts;
  }
  if (scripts > 1) std::abort();
  return 0;
}
