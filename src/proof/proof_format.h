// proof_format.h -- a cleared stage's proof: where the stage started, the time claimed and the
// buttons of every play frame, and its bytes in the score protocol's framing.
//
// Shared by the game, which records and encodes proofs, and the score server, which decodes and
// replays them: plain data and byte arithmetic, no SDL, no sockets, no allocation.
//
// On the wire, 16-bit little-endian words like every score request:
//   0      length of the whole proof in bytes
//   1      kind: kProofRequestKind
//   2      player id
//   3      stage (1..14)
//   4      claimed time: the stage time at the clear (start stage time + frames - 1)
//   5      frames: play frames recorded, the clearing one last (1..65535)
//   6      aim at the start, whole degrees (0..180)
//   7      stage time at the start: 0 when a run began with the stage, 1 after a clear
//   8      bits 0..2 the buttons the controls held (1 left, 2 right, 4 middle), bit 3 landed
//   9      charge frames (0..11)
//   10     bounce count (whole bounces)
//   11-12  flight frames (low word first)
//   13-14  launch power (single-precision bits, low word first)
//   15-22  the ball's left, top, right and bottom before the build placed it (as 13-14)
//   23...  the phases of the 768 pool entries in pool order, as runs: the phase in bits 0..7,
//          the run's length less 1 in bits 8..15, the runs adding up to exactly 768
//   ...    the buttons of the frames: a word with bit 15 clear is a run, buttons in bits
//          12..14 and the run's length less 1 in bits 0..11; a word with bit 15 set holds the
//          next five frames, three bits each from bit 0 (a last word short of five leaves the
//          unused bits 0)
//   last   end mark 0xFFFF
// The length word comes first, as in every request: a server that knows no proofs reads a
// length it does not accept and closes the connection without a reply.
#pragma once

#include <cstddef>
#include <cstdint>

// The request kinds before it: 0 hello, 1 result.
inline constexpr std::uint16_t kProofRequestKind = 2;

inline constexpr int kProofStageCount = 14;
inline constexpr int kProofAimDegrees = 181;
inline constexpr int kProofPoolEntries = 768;  // one per board cell
// A stage time is a 16-bit word on the wire: a stage played longer has no proof.
inline constexpr int kProofMaxFrames = 65535;
inline constexpr int kProofMaxChargeFrames = 11;
// Bounds far beyond anything a game reaches, that keep the replay inside the ranges its
// arithmetic is defined for (the ball's box is cut to 32-bit integers).
inline constexpr std::int32_t kProofMaxFlightFrames = 1 << 20;
inline constexpr float kProofMaxPower = 1048576.0f;        // 2^20
inline constexpr float kProofMaxCoordinate = 16777216.0f;  // 2^24, either side of 0

inline constexpr std::uint8_t kProofLeft = 1;
inline constexpr std::uint8_t kProofRight = 2;
inline constexpr std::uint8_t kProofMiddle = 4;
inline constexpr std::uint8_t kProofButtons = kProofLeft | kProofRight | kProofMiddle;

inline constexpr int kProofFixedWords = 23;  // up to the pool's phases
inline constexpr int kProofMaxPoolRun = 256;
inline constexpr int kProofFramesPerPackedWord = 5;
inline constexpr int kProofMaxRun = 4096;
// The longest proof the encoder writes: a pool run for every entry, and five frames to each
// frame word.
inline constexpr int kProofLongestBytes =
    2 * (kProofFixedWords + kProofPoolEntries +
         (kProofMaxFrames + kProofFramesPerPackedWord - 1) / kProofFramesPerPackedWord + 1);
// The shortest: the pool in runs of 256, one frame word.
inline constexpr int kProofShortestBytes =
    2 * (kProofFixedWords + kProofPoolEntries / kProofMaxPoolRun + 1 + 1);

// What the stage's outcome depends on besides its buttons, taken as its first board build
// begins: the ball carries its flight over a clear or a run start, the control flags the last
// buttons read, and each pool entry its counter, which a mover built in it goes on from.
struct ProofStart {
  std::int32_t stage = 1;
  std::int32_t aim = 90;
  std::int32_t stageTime = 0;
  std::uint8_t controls = 0;  // kProofLeft | kProofRight | kProofMiddle
  bool landed = false;
  std::int32_t chargeFrames = 0;
  std::int32_t bounceCount = 0;
  std::int32_t flightFrames = 0;
  float launchPower = 0.0f;
  // The ball's edges before the build moved it to the stage's start: a rebuild moves it by a
  // difference that rounds, so where it came from shows in the last bits of where it lands.
  float ballLeft = 0.0f;
  float ballTop = 0.0f;
  float ballRight = 0.0f;
  float ballBottom = 0.0f;
  // The counter of every pool entry, 255 for any count from 255 on: a mover at 255 or more
  // starts a new swing at its next step whatever the count, and a count that only grows stays
  // at or past 255. Only the entries of this stage's movers steer its outcome; the rest are
  // kept so a replay ends with the pool the run's next stage starts from.
  std::uint8_t poolPhases[kProofPoolEntries] = {};
};

// One stage's proof. About 66 KiB: keep it static or on the heap, not on a small stack.
struct Proof {
  std::uint16_t userId = 0;
  std::int32_t claimedTime = 0;
  ProofStart start;
  std::int32_t frameCount = 0;
  std::uint8_t frames[kProofMaxFrames] = {};  // the buttons of each play frame, in order
};

enum class ProofError : std::uint8_t {
  kNone,
  kTooShort,
  kTooLong,
  kLengthMismatch,
  kWrongKind,
  kNoEndMark,
  kStage,
  kAim,
  kStageTime,
  kFlags,
  kChargeFrames,
  kFlightFrames,
  kLaunchPower,
  kBallPosition,
  kPoolShort,
  kPoolOver,
  kFrameCount,
  kClaimedTime,
  kFramesShort,
  kFramesOver,
  kPackedTail,
  kButtons,
};

// A sentence naming what is wrong, for a log line.
const char* DescribeProofError(ProofError error);

// The start's fields within the ranges above (the decoder's checks, for the recorder to apply
// before it writes a proof no server would read).
ProofError CheckProofStart(const ProofStart& start);

// The fields of the proof other than its start: frame count, claimed time, buttons.
ProofError CheckProofFrames(const Proof& proof);

// Writes proof into out, which holds capacity bytes (kProofLongestBytes always suffices).
// Returns the byte count, or 0 when the proof fails its checks or does not fit.
int EncodeProof(const Proof& proof, std::uint8_t* out, std::size_t capacity);

// Reads one whole proof of exactly count bytes into *proof: kNone for a well-formed proof of at
// most kProofLongestBytes (any mix of runs and packed words, not only the encoder's choice),
// else the first fault found, with *proof partly written.
ProofError DecodeProof(const std::uint8_t* bytes, std::size_t count, Proof* proof);

// The same start, bit for bit (floats by their bit patterns).
bool SameProofStart(const ProofStart& a, const ProofStart& b);
