// server_command.h -- the quolva-server command line: serve and top.
#pragma once

#include <cstdint>
#include <cstddef>

// The whole program behind main: "serve --listen HOST:PORT --db URL", "top --db URL --stage N
// [--limit K]", "--help", "--version". Returns the exit status: 0, 1 when the work failed (the
// address is taken, the database cannot be opened), 2 on a usage error (usage on stderr).
int RunServerCommand(int argc, char** argv);

// A time as the game's HUD shows it: minutes digit, seconds (tens digit mod 6), then the last
// two digits after a gap, written here as "M:SS.CC".
void FormatHudTime(std::uint16_t time, char* out, std::size_t size);
