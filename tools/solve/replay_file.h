// replay_file.h -- the whole-run replay: mouse buttons of every frame and the clears they cause.
//
// Text format, one record a line; "#" starts a comment line:
//   frames COUNT BUTTONS   COUNT frames (COUNT >= 1) whose mouse poll sees BUTTONS, a digit
//                          0..7: 1 left, 2 right, 4 middle held.
//   clear STAGE TIME NEXT  the clear the preceding frames end with: the stage cleared, the
//                          clear time reported and the stage that comes next.
// The frames start with the first play frame after the initialisation frame and include the
// build frames that follow clears (their buttons are polled but never read).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint8_t kReplayLeft = 1;
inline constexpr std::uint8_t kReplayRight = 2;
inline constexpr std::uint8_t kReplayMiddle = 4;

struct ReplayClear {
  int stage = 0;
  int time = 0;
  int next = 0;
  std::size_t frame = 0;  // index into buttons of the frame that touched the goal
};

struct Replay {
  std::vector<std::uint8_t> buttons;  // one entry per frame
  std::vector<ReplayClear> clears;
};

// Writes the replay with a header of comment lines. False on an I/O error.
bool WriteReplay(const std::string& path, const Replay& replay, const std::string& header);

// Reads a replay; false with a message naming the line on a malformed record.
bool ReadReplay(const std::string& path, Replay& replay, std::string& error);
