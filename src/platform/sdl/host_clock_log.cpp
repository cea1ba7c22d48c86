// sdl/host_clock_log.cpp -- SDL's millisecond ticks and SDL's log as the host clock and log.
#include <SDL.h>

#include <cstring>

#include "platform/host_clock.h"
#include "platform/host_debug_log.h"
#include "platform/sdl/host.h"

namespace {

std::uint32_t SdlTicks() { return SDL_GetTicks(); }

void LogToSdl(const char* text) {
  // SDL ends every log line itself; drop the text's own line end so lines are not doubled.
  int length = static_cast<int>(std::strlen(text));
  if (length > 0 && text[length - 1] == '\n') --length;
  SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "%.*s", length, text);
}

}  // namespace

// The frame-rate line for players and testers goes to standard error when asked for: Debian's
// SDL has no switch for its debug log.
void InstallSdlClockAndLog() {
  SetMillisecondSource(SdlTicks);
  SetDebugTextHandler(DebugTextAskedForOnStandardError() ? WriteDebugTextToStandardError
                                                         : LogToSdl);
}
