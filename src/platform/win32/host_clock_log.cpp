// win32/host_clock_log.cpp -- the multimedia timer as the clock, the debugger's output as the log.
#include <windows.h>
#include <mmsystem.h>

#include <cstddef>

#include "platform/host_clock.h"
#include "platform/host_debug_log.h"
#include "platform/win32/host.h"
#include "platform/win32/utf16.h"

namespace {

constexpr std::size_t kDebugLineChars = 256;

std::uint32_t MultimediaTicks() { return timeGetTime(); }

// A debugger (or DebugView) shows the text; the lines are short, so a bounded buffer will do.
void WriteToDebugger(const char* text) {
  wchar_t wide[kDebugLineChars];
  if (WidenUtf8(text, wide, kDebugLineChars)) OutputDebugStringW(wide);
}

// The frame-rate line for players and testers, as on the other hosts.
void WriteToDebuggerAndStandardError(const char* text) {
  WriteToDebugger(text);
  WriteDebugTextToStandardError(text);
}

}  // namespace

void InstallWin32ClockAndLog() {
  // The 1 ms yield after every frame and the pacer's sleeps are whole milliseconds only with the
  // timer at its finest; the default tick is 15.6 ms.
  timeBeginPeriod(1);
  SetMillisecondSource(MultimediaTicks);
  SetDebugTextHandler(DebugTextAskedForOnStandardError() ? WriteToDebuggerAndStandardError
                                                         : WriteToDebugger);
}
