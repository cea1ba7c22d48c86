// replay_file.cpp -- reading and writing the run-length replay text.
#include "replay_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// Clears must be in ascending frame order with one per frame, since nextClear moves on only when
// its frame is reached. Buttons 4 4 4 0 with a clear at frame 1 come out as "frames 2 4", the
// clear, "frames 1 4", "frames 1 0".
bool WriteReplay(const std::string& path, const Replay& replay, const std::string& header) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  std::istringstream lines(header);
  for (std::string line; std::getline(lines, line);) out << "# " << line << "\n";
  std::size_t nextClear = 0;
  std::size_t i = 0;
  while (i < replay.buttons.size()) {
    std::size_t run = 1;
    // A run stops after a clearing frame so that each clear follows the frame that made it.
    const auto endsClear = [&](std::size_t frame) {
      return nextClear < replay.clears.size() && replay.clears[nextClear].frame == frame;
    };
    while (!endsClear(i + run - 1) && i + run < replay.buttons.size() &&
           replay.buttons[i + run] == replay.buttons[i]) {
      ++run;
    }
    // Without the cast the stream would print the uint8_t as a character instead of a digit.
    out << "frames " << run << " " << static_cast<int>(replay.buttons[i]) << "\n";
    i += run;
    if (endsClear(i - 1)) {
      const ReplayClear& c = replay.clears[nextClear++];
      out << "clear " << c.stage << " " << c.time << " " << c.next << "\n";
    }
  }
  // Flushing first lets a failed write of buffered data show in the stream state returned below.
  out.flush();
  return static_cast<bool>(out);
}

bool ReadReplay(const std::string& path, Replay& replay, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  // The caller's replay is replaced only once the file is open; after a malformed record it holds
  // what was read before that line.
  replay = Replay{};
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    long a = 0, b = 0, c = 0;
    std::string rest;
    // Reading into rest must fail, which rejects extra fields. The upper limit on COUNT bounds how
    // much one record can make the vector grow.
    if (kind == "frames" && (fields >> a >> b) && !(fields >> rest) && a >= 1 && a <= 1000000 &&
        b >= 0 && b <= 7) {
      replay.buttons.insert(replay.buttons.end(), static_cast<std::size_t>(a), static_cast<std::uint8_t>(b));
    } else if (kind == "clear" && (fields >> a >> b >> c) && !(fields >> rest) && !replay.buttons.empty()) {
      // The frame index is not in the text but follows from position: after "frames 2 4" a clear
      // belongs to frame 1. A clear before any frames is refused above, as size() - 1 would wrap
      // round.
      replay.clears.push_back({static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), replay.buttons.size() - 1});
    } else {
      error = path + ":" + std::to_string(lineNo) + ": malformed record '" + line + "'";
      return false;
    }
  }
  return true;
}
