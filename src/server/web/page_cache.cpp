// page_cache.cpp -- the polled answers kept per commit: which requests they are, and when a kept one is still good.
#include "server/web/page_cache.h"

namespace {

// True when the parameter is absent or says what its absence means.
bool DefaultParameter(const QueryLookup& query, const char* name, std::string_view fallback) {
  const char* text = query(name);
  // Compared as text, so page=01 parses to 1 later but gets no slot here; it is merely answered
  // uncached.
  return text == nullptr || fallback == text;
}

static_assert(kApiDefaultLimit == 50, "the default limit a kept stage JSON is made with");

}  // namespace

int CPageCache::SlotOf(std::string_view path, const QueryLookup& query) {
  if (path == "/") {
    return 0;
  }
  if (path == "/api/stages") {
    return 1;
  }
  constexpr std::string_view kStages = "/stages/";
  constexpr std::string_view kApiStages = "/api/stages/";
  const bool api = path.starts_with(kApiStages);
  if (!api && !path.starts_with(kStages)) {
    return -1;
  }
  int stage = 0;
  if (!ParseWebNumber(path.substr(api ? kApiStages.size() : kStages.size()), 1, kStageCount, &stage)) {
    return -1;
  }
  if (api) {
    // With 14 stages the pages take slots 2 to 15 and the JSON 16 to 29: stage 3 is 4 and 18.
    return DefaultParameter(query, "offset", "0") && DefaultParameter(query, "limit", "50") ? 1 + kStageCount + stage
                                                                                          : -1;
  }
  return DefaultParameter(query, "page", "1") ? 1 + stage : -1;
}

WebResponse CPageCache::Answer(int slot, CLeaderboardReader& reader, const std::function<WebResponse()>& make) {
  std::int64_t version = 0;
  // The version is read before make() reads the rows, so a commit between them leaves a newer
  // answer under an older tag, which the next request remakes; the other order could keep old rows
  // under the new tag.
  if (slot < 0 || slot >= kSlots || !reader.ReadVersion(&version)) {
    return make();
  }
  Slot& kept = slots_[slot];
  std::lock_guard<std::mutex> lock(kept.mutex);
  const auto now = std::chrono::steady_clock::now();
  if (kept.held && kept.version == version && now - kept.madeAt < kLongestKept) {
    return kept.response;
  }
  WebResponse response = make();
  // A failed make() also drops the answer held before, so the next request tries again.
  kept.held = response.status == 200;
  if (kept.held) {
    kept.version = version;
    kept.madeAt = now;
    kept.response = response;
  }
  return response;
}
