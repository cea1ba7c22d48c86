// fuzz_web_request.cpp -- libFuzzer target: any method, path and query the web side can be handed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "server/web_routes.h"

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

 protected:
  bool Begin() override { return true; }
  void End() override {}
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

}  // namespace

// Input: method, NUL, path, NUL, then name=value pairs split by '&' (already decoded, as the
// HTTP library hands them over).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CFixedReader reader;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t methodEnd = input.find('\0');
  const std::string_view method = input.substr(0, methodEnd);
  const std::string_view rest = methodEnd == std::string_view::npos ? std::string_view() : input.substr(methodEnd + 1);
  const std::size_t pathEnd = rest.find('\0');
  const std::string_view path = rest.substr(0, pathEnd);
  std::map<std::string, std::string> query;
  if (pathEnd != std::string_view::npos) {
    std::string_view pairs = rest.substr(pathEnd + 1);
    while (!pairs.empty()) {
      const std::size_t amp = pairs.find('&');
      const std::string_view pair = pairs.substr(0, amp);
      const std::size_t eq = pair.find('=');
      query.emplace(std::string(pair.substr(0, eq)), eq == std::string_view::npos ? "" : std::string(pair.substr(eq + 1)));
      pairs = amp == std::string_view::npos ? std::string_view() : pairs.substr(amp + 1);
    }
  }
  const QueryLookup lookup = [&query](const char* name) -> const char* {
    const auto found = query.find(name);
    return found == query.end() ? nullptr : found->second.c_str();
  };
  const WebResponse response = AnswerWebRequest(method, path, lookup, reader);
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
