// host_debug_log.h -- the debug text channel: the frame-rate line goes here once a second.
#pragma once

// Called by RunFrame. Silent by default; the SDL host routes it to SDL's log at debug
// priority, tests capture it.
void WriteDebugText(const char* text);

// Null restores the silent default.
using DebugTextHandler = void (*)(const char* text);
void SetDebugTextHandler(DebugTextHandler handler);

// The native hosts' switch for players and testers: with QUOLVA_SHOW_FPS set to anything but
// empty or "0", the debug text (the frame-rate line) goes to standard error as well.
bool DebugTextAskedForOnStandardError();
void WriteDebugTextToStandardError(const char* text);
