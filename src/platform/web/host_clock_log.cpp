// web/host_clock_log.cpp -- the page's millisecond clock and the console as the debug text.
#include <emscripten.h>

#include <cmath>
#include <cstdint>

#include "platform/host_clock.h"
#include "platform/host_debug_log.h"
#include "platform/web/host.h"

namespace {

// performance.now(): milliseconds since the page began, wrapped as the native ticks wrap.
std::uint32_t PageMilliseconds() {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::floor(emscripten_get_now())));
}

// clang-format off
EM_JS(int, PageAsksForFrameRate, (), {
  try {
    return new URLSearchParams(window.location.search).get("fps") === "1" ? 1 : 0;
  } catch (error) {
    return 0;
  }
});

EM_JS(void, WriteToConsole, (const char* text), {
  const line = UTF8ToString(text);
  console.log(line.endsWith(String.fromCharCode(10)) ? line.slice(0, -1) : line);
});
// clang-format on

}  // namespace

void InstallWebClockAndLog() {
  SetMillisecondSource(PageMilliseconds);
  // The frame-rate line, for players and testers who ask for it in the address (?fps=1).
  SetDebugTextHandler(PageAsksForFrameRate() != 0 ? WriteToConsole : nullptr);
}
