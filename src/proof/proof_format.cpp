// proof_format.cpp -- a proof's checks, its encoder and its decoder.
#include "proof/proof_format.h"

#include <cstring>

namespace {

// std::bit_cast, which the C++ library of the browser build (emscripten's) does not have yet.
template <typename To, typename From>
To BitCopy(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}


// PutFrames does not write this value as a frame word: it would be five frames with all three
// buttons down, and five equal frames go out as a run.
constexpr std::uint16_t kEndMark = 0xFFFF;
// Tells the two forms of frame word apart. Set: five frames of three bits each, the earliest
// lowest. Clear: a run, with the buttons in bits 12 to 14 and the length less one in the low
// twelve bits, so 0x1009 is ten frames of buttons 1.
constexpr std::uint16_t kPackedBit = 0x8000;
constexpr int kRunButtonsShift = 12;
constexpr std::uint16_t kRunLengthMask = 0x0FFF;
constexpr int kBitsPerFrame = 3;
constexpr std::uint16_t kLandedBit = 0x0008;
// A pool word keeps the run's length less one in its high byte and the phase in its low byte:
// 0x0207 is three entries of phase 7.
constexpr int kPoolRunShift = 8;
constexpr std::uint16_t kPhaseMask = 0x00FF;

// Word offsets of the fixed part.
enum Word : int {
  // The order here is the order in the record. DecodeProof reads by these offsets, but EncodeProof
  // just puts its words one after another, so a field added or moved has to change in both places
  // alike.
  kLengthWord,
  kKindWord,
  kUserWord,
  kStageWord,
  kClaimedWord,
  kFramesWord,
  kAimWord,
  kStageTimeWord,
  kFlagsWord,
  kChargeWord,
  kBounceWord,
  kFlightWord,  // two words
  kPowerWord = kFlightWord + 2,
  kBallWord = kPowerWord + 2,  // four floats
  kPoolWord = kBallWord + 8,
};
// The pool starts at word 23, byte 46; a field added above without the header's constant following
// stops the build.
static_assert(kPoolWord == kProofFixedWords);

// Every word least significant byte first, whatever the host's order.
std::uint16_t ReadWord(const std::uint8_t* bytes, int word) {
  // The bytes 0x34 0x12 give 0x1234. Nothing here knows the record's size, so the caller has to
  // keep word inside it.
  return static_cast<std::uint16_t>(bytes[2 * word] | (bytes[2 * word + 1] << 8));
}

// The low word comes first, matching PutLong.
std::uint32_t ReadLong(const std::uint8_t* bytes, int word) {
  return ReadWord(bytes, word) | static_cast<std::uint32_t>(ReadWord(bytes, word + 1)) << 16;
}

float ReadFloat(const std::uint8_t* bytes, int word) {
  return BitCopy<float>(ReadLong(bytes, word));
}

class WordWriter {
 public:
  // Writes into the caller's buffer without owning it. Put everything, ask fits(), and only then
  // call PatchLength, which writes the first two bytes without looking at the capacity.
  WordWriter(std::uint8_t* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
  void Put(std::uint16_t value) {
    // A word goes in whole or not at all: with a capacity of 5 the third word needs 6 bytes and is
    // left out, yet bytes() then says 6 and fits() is false.
    if (2 * (count_ + 1) <= capacity_) {
      out_[2 * count_] = static_cast<std::uint8_t>(value & 0xFF);
      out_[2 * count_ + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    ++count_;  // counted past the end too, so an overflow is seen once at the end
  }
  void PutLong(std::uint32_t value) {
    Put(static_cast<std::uint16_t>(value & 0xFFFF));
    Put(static_cast<std::uint16_t>(value >> 16));
  }
  void PutFloat(float value) { PutLong(BitCopy<std::uint32_t>(value)); }
  std::size_t bytes() const { return 2 * count_; }
  bool fits() const { return bytes() <= capacity_; }
  // The length goes in the first word, once every word is written.
  void PatchLength() {
    out_[0] = static_cast<std::uint8_t>(bytes() & 0xFF);
    out_[1] = static_cast<std::uint8_t>(bytes() >> 8);
  }

 private:
  std::uint8_t* out_;
  std::size_t capacity_;
  std::size_t count_ = 0;
};

bool IsWithin(float value, float bound) { return value >= -bound && value <= bound; }

// The pool's phases as runs of equal phases, up to 256 entries to a word.
void PutPool(const ProofStart& s, WordWriter& out) {
  // Each pass takes the longest run that starts at i. The length is stored less one so that 256
  // fits a byte: a pool of 768 entries all in phase 3 becomes three words of 0xFF03.
  int i = 0;
  while (i < kProofPoolEntries) {
    int run = 1;
    while (i + run < kProofPoolEntries && run < kProofMaxPoolRun &&
           s.poolPhases[i + run] == s.poolPhases[i]) {
      ++run;
    }
    out.Put(static_cast<std::uint16_t>((run - 1) << kPoolRunShift | s.poolPhases[i]));
    i += run;
  }
}

// Reads pool runs from word first on; *next is the first word after them. The frame words and
// the end mark must follow, so the runs end before word end.
ProofError ReadPool(const std::uint8_t* bytes, int first, int end, ProofStart* s, int* next) {
  int filled = 0;
  int w = first;
  while (filled < kProofPoolEntries) {
    // Tested before the read, so a record whose runs stop early is refused without reading into
    // its last frame word. The test is for equality, so first must not lie past end.
    if (w == end) return ProofError::kPoolShort;
    const std::uint16_t word = ReadWord(bytes, w++);
    const int run = (word >> kPoolRunShift) + 1;
    // Refused before anything is stored, which keeps the writes inside poolPhases: with 700
    // entries filled, a run of 100 ends here.
    if (filled + run > kProofPoolEntries) return ProofError::kPoolOver;
    for (int k = 0; k < run; ++k) {
      s->poolPhases[filled++] = static_cast<std::uint8_t>(word & kPhaseMask);
    }
  }
  *next = w;
  return ProofError::kNone;
}

// Runs of five frames or more take one word each; anything choppier goes five frames to a word,
// so no record of up to kProofMaxFrames frames outgrows kProofLongestBytes.
void PutFrames(const Proof& proof, WordWriter& out) {
  int i = 0;
  while (i < proof.frameCount) {
    // The length less one has only twelve bits, so kProofMaxRun must not exceed 4096, or a long
    // run would spill into the buttons.
    int run = 1;
    while (i + run < proof.frameCount && run < kProofMaxRun &&
           proof.frames[i + run] == proof.frames[i]) {
      ++run;
    }
    // Six frames of 1 followed by 0, 1, 0 give the run word 0x1005 and then the packed word
    // 0x8008. Each word but the last covers at least five frames, so 65535 frames need at most
    // 13107 words.
    if (run >= kProofFramesPerPackedWord) {
      out.Put(static_cast<std::uint16_t>(proof.frames[i] << kRunButtonsShift | (run - 1)));
      i += run;
      continue;
    }
    // A packed word may take the start of a longer run: 0 and then ten frames of 1 give 0x9248,
    // holding the 0 and four of the ones, and a run word for the other six. Only the last packed
    // word can hold fewer than five frames, and its spare bits stay zero.
    std::uint16_t packed = kPackedBit;
    for (int k = 0; k < kProofFramesPerPackedWord && i < proof.frameCount; ++k, ++i) {
      packed = static_cast<std::uint16_t>(packed | proof.frames[i] << (kBitsPerFrame * k));
    }
    out.Put(packed);
  }
}

// Reads the frame words between first and end (word offsets) into proof->frames.
ProofError ReadFrames(const std::uint8_t* bytes, int first, int end, Proof* proof) {
  int filled = 0;
  for (int w = first; w < end; ++w) {
    // All frames are in but a word is left before the end mark.
    if (filled == proof->frameCount) return ProofError::kFramesOver;
    const std::uint16_t word = ReadWord(bytes, w);
    if ((word & kPackedBit) == 0) {
      const int run = (word & kRunLengthMask) + 1;
      // Checked before the loop stores the run, so frames is not written past frameCount.
      if (filled + run > proof->frameCount) return ProofError::kFramesOver;
      // The packed bit is clear here, so the shift leaves a value from 0 to 7 and needs no mask.
      const auto buttons = static_cast<std::uint8_t>(word >> kRunButtonsShift);
      for (int k = 0; k < run; ++k) proof->frames[filled++] = buttons;
      continue;
    }
    for (int k = 0; k < kProofFramesPerPackedWord; ++k) {
      const auto buttons = static_cast<std::uint8_t>((word >> (kBitsPerFrame * k)) & kProofButtons);
      if (filled == proof->frameCount) {
        // Past the last frame a packed word holds nothing: a set bit is damage, not a frame.
        if ((word & ~kPackedBit) >> (kBitsPerFrame * k) != 0) {
          // Bits left over in the last word before the end mark are a bad tail; with more words to
          // come, the record simply holds too many frames.
          return w + 1 == end ? ProofError::kPackedTail : ProofError::kFramesOver;
        }
        // Zero bits past the last frame are padding. Should another word follow, the test at the
        // top of the outer loop refuses it.
        break;
      }
      proof->frames[filled++] = buttons;
    }
  }
  // The words ran out, so what remains to tell is whether they filled the count.
  return filled == proof->frameCount ? ProofError::kNone : ProofError::kFramesShort;
}

}  // namespace

// Returns string literals, which the caller must not free. Several texts spell out a limit in
// figures, such as 768 entries or a charge of 11, so they have to be changed along with the
// constants. A value outside the enumeration gets the last text.
const char* DescribeProofError(ProofError error) {
  switch (error) {
    case ProofError::kNone:
      return "a well-formed proof";
    case ProofError::kTooShort:
      return "shorter than the fixed part of a proof";
    case ProofError::kTooLong:
      return "longer than any proof a game writes";
    case ProofError::kLengthMismatch:
      return "the length word does not match the bytes received";
    case ProofError::kWrongKind:
      return "the kind word is not a proof's";
    case ProofError::kNoEndMark:
      return "no end mark after the frames";
    case ProofError::kStage:
      return "no such stage";
    case ProofError::kAim:
      return "the start aim is not a whole degree from 0 to 180";
    case ProofError::kStageTime:
      return "the start stage time is neither 0 (a run's start) nor 1 (after a clear)";
    case ProofError::kFlags:
      return "unknown bits in the controls and landed word";
    case ProofError::kChargeFrames:
      return "the charge count is past 11";
    case ProofError::kFlightFrames:
      return "the flight frames are out of range";
    case ProofError::kLaunchPower:
      return "the launch power is not a number from 0 to 2^20";
    case ProofError::kBallPosition:
      return "the ball's edges are not numbers within 2^24 of 0";
    case ProofError::kPoolShort:
      return "the pool's phases end before its 768 entries, or leave no frames";
    case ProofError::kPoolOver:
      return "the pool's phases run past its 768 entries";
    case ProofError::kFrameCount:
      return "the frame count is not from 1 to 65535";
    case ProofError::kClaimedTime:
      return "the claimed time is not the start stage time plus the frames less one";
    case ProofError::kFramesShort:
      return "the frame words hold fewer frames than the frame count";
    case ProofError::kFramesOver:
      return "the frame words hold more frames than the frame count";
    case ProofError::kPackedTail:
      return "the last packed word has bits set past the last frame";
    case ProofError::kButtons:
      return "a frame holds bits other than the three buttons";
  }
  return "unknown fault";
}

// Used by the encoder before it writes and by the decoder on what it read, so both hold a start to
// the same limits. The first fault found is the one returned.
ProofError CheckProofStart(const ProofStart& start) {
  if (start.stage < 1 || start.stage > kProofStageCount) return ProofError::kStage;
  // kProofAimDegrees is one past the largest aim, unlike the charge and flight limits below, which
  // are themselves allowed.
  if (start.aim < 0 || start.aim >= kProofAimDegrees) return ProofError::kAim;
  if (start.stageTime != 0 && start.stageTime != 1) return ProofError::kStageTime;
  if ((start.controls & ~kProofButtons) != 0) return ProofError::kFlags;
  if (start.chargeFrames < 0 || start.chargeFrames > kProofMaxChargeFrames) {
    return ProofError::kChargeFrames;
  }
  if (start.flightFrames < 0 || start.flightFrames > kProofMaxFlightFrames) {
    return ProofError::kFlightFrames;
  }
  // Comparisons are false for NaN, so these refuse it along with the infinities.
  if (!(start.launchPower >= 0.0f && start.launchPower <= kProofMaxPower)) {
    return ProofError::kLaunchPower;
  }
  if (!IsWithin(start.ballLeft, kProofMaxCoordinate) ||
      !IsWithin(start.ballTop, kProofMaxCoordinate) ||
      !IsWithin(start.ballRight, kProofMaxCoordinate) ||
      !IsWithin(start.ballBottom, kProofMaxCoordinate)) {
    return ProofError::kBallPosition;
  }
  return ProofError::kNone;
}

ProofError CheckProofFrames(const Proof& proof) {
  // Comes first because the loop below trusts frameCount as its bound when it reads frames.
  if (proof.frameCount < 1 || proof.frameCount > kProofMaxFrames) return ProofError::kFrameCount;
  // The clear comes in the last recorded frame; each play frame before it added one.
  if (proof.claimedTime != proof.start.stageTime + proof.frameCount - 1) {
    // A start stage time of 0 with 300 frames must claim 299; a start of 1 with the same frames
    // must claim 300.
    return ProofError::kClaimedTime;
  }
  for (int i = 0; i < proof.frameCount; ++i) {
    // A higher bit would damage the encoding: PutFrames shifts the buttons into place unmasked, so
    // an 8 in a run word would set the packed bit, and in a packed word it would land on the next
    // frame.
    if ((proof.frames[i] & ~kProofButtons) != 0) return ProofError::kButtons;
  }
  return ProofError::kNone;
}

// Returns the bytes written, or 0 when the proof fails a check or does not fit. After a 0 for lack
// of room, out may already hold part of the record.
int EncodeProof(const Proof& proof, std::uint8_t* out, std::size_t capacity) {
  if (CheckProofStart(proof.start) != ProofError::kNone ||
      CheckProofFrames(proof) != ProofError::kNone) {
    return 0;
  }
  const ProofStart& s = proof.start;
  WordWriter w(out, capacity);
  w.Put(0);  // the length, written last
  w.Put(kProofRequestKind);
  w.Put(proof.userId);
  w.Put(static_cast<std::uint16_t>(s.stage));
  // Fits a word even at its largest: 1 + 65535 - 1 is 65535.
  w.Put(static_cast<std::uint16_t>(proof.claimedTime));
  w.Put(static_cast<std::uint16_t>(proof.frameCount));
  w.Put(static_cast<std::uint16_t>(s.aim));
  w.Put(static_cast<std::uint16_t>(s.stageTime));
  w.Put(static_cast<std::uint16_t>(s.controls | (s.landed ? kLandedBit : 0)));
  w.Put(static_cast<std::uint16_t>(s.chargeFrames));
  w.Put(static_cast<std::uint16_t>(s.bounceCount));
  w.PutLong(static_cast<std::uint32_t>(s.flightFrames));
  // Floats travel as their bit patterns, so the decoder gets back exactly the same values, with no
  // rounding.
  w.PutFloat(s.launchPower);
  w.PutFloat(s.ballLeft);
  w.PutFloat(s.ballTop);
  w.PutFloat(s.ballRight);
  w.PutFloat(s.ballBottom);
  PutPool(s, w);
  PutFrames(proof, w);
  w.Put(kEndMark);
  // Has to come before PatchLength, which needs room for the first word and a length that fits
  // sixteen bits. The worst case is 23 fixed words, 768 for the pool, 13107 for the frames and the
  // end mark: 27798 bytes.
  if (!w.fits() || w.bytes() > static_cast<std::size_t>(kProofLongestBytes)) return 0;
  w.PatchLength();
  return static_cast<int>(w.bytes());
}

// Fills *proof as it goes, so after an error it may hold a mix of new and old fields; use it only
// when kNone comes back. The size is checked before any word is read.
ProofError DecodeProof(const std::uint8_t* bytes, std::size_t count, Proof* proof) {
  if (count < static_cast<std::size_t>(kProofShortestBytes)) return ProofError::kTooShort;
  if (count > static_cast<std::size_t>(kProofLongestBytes)) return ProofError::kTooLong;
  if (ReadWord(bytes, kLengthWord) != count) return ProofError::kLengthMismatch;
  if (ReadWord(bytes, kKindWord) != kProofRequestKind) return ProofError::kWrongKind;
  const int words = static_cast<int>(count / 2);
  // The division drops an odd last byte, so that is refused here along with a missing mark. The
  // mark is looked for only in the last word, not searched for.
  if (count % 2 != 0 || ReadWord(bytes, words - 1) != kEndMark) return ProofError::kNoEndMark;

  ProofStart& s = proof->start;
  proof->userId = ReadWord(bytes, kUserWord);
  s.stage = ReadWord(bytes, kStageWord);
  proof->claimedTime = ReadWord(bytes, kClaimedWord);
  proof->frameCount = ReadWord(bytes, kFramesWord);
  s.aim = ReadWord(bytes, kAimWord);
  s.stageTime = ReadWord(bytes, kStageTimeWord);
  const std::uint16_t flags = ReadWord(bytes, kFlagsWord);
  // Unknown bits must be caught now: the masks below drop them, and CheckProofStart would then see
  // nothing wrong.
  if ((flags & ~(kProofButtons | kLandedBit)) != 0) return ProofError::kFlags;
  s.controls = static_cast<std::uint8_t>(flags & kProofButtons);
  s.landed = (flags & kLandedBit) != 0;
  s.chargeFrames = ReadWord(bytes, kChargeWord);
  s.bounceCount = ReadWord(bytes, kBounceWord);
  const std::uint32_t flight = ReadLong(bytes, kFlightWord);
  // Compared while still unsigned: 0xFFFFFFFF is refused as too large instead of becoming -1 in
  // the cast.
  if (flight > static_cast<std::uint32_t>(kProofMaxFlightFrames)) return ProofError::kFlightFrames;
  s.flightFrames = static_cast<std::int32_t>(flight);
  s.launchPower = ReadFloat(bytes, kPowerWord);
  s.ballLeft = ReadFloat(bytes, kBallWord);
  s.ballTop = ReadFloat(bytes, kBallWord + 2);
  s.ballRight = ReadFloat(bytes, kBallWord + 4);
  s.ballBottom = ReadFloat(bytes, kBallWord + 6);
  if (const ProofError e = CheckProofStart(s); e != ProofError::kNone) return e;

  // At least one frame word and the end mark follow the pool.
  int firstFrameWord = 0;
  // The last word is the end mark and the one before it the last frame word, so the pool has to be
  // complete before word words - 2.
  if (const ProofError e = ReadPool(bytes, kPoolWord, words - 2, &s, &firstFrameWord);
      e != ProofError::kNone) {
    return e;
  }
  // Without this, ReadFrames would take a count of 0 as already full and report too many frames
  // instead of a bad count.
  if (proof->frameCount < 1) return ProofError::kFrameCount;
  if (const ProofError e = ReadFrames(bytes, firstFrameWord, words - 1, proof);
      e != ProofError::kNone) {
    return e;
  }
  // What is still open here is the claimed time, which can be judged only against the start and
  // the frame count together.
  return CheckProofFrames(*proof);
}

// Two starts are the same only when every field and every pool phase agrees.
bool SameProofStart(const ProofStart& a, const ProofStart& b) {
  // Floats are compared by their bits, which is stricter than ==: 0.0 and -0.0 count as different
  // here, and a NaN matches another with the same bits.
  const auto bits = [](float f) { return BitCopy<std::uint32_t>(f); };
  if (a.stage != b.stage || a.aim != b.aim || a.stageTime != b.stageTime ||
      a.controls != b.controls || a.landed != b.landed || a.chargeFrames != b.chargeFrames ||
      a.bounceCount != b.bounceCount || a.flightFrames != b.flightFrames ||
      bits(a.launchPower) != bits(b.launchPower) || bits(a.ballLeft) != bits(b.ballLeft) ||
      bits(a.ballTop) != bits(b.ballTop) || bits(a.ballRight) != bits(b.ballRight) ||
      bits(a.ballBottom) != bits(b.ballBottom)) {
    return false;
  }
  for (int i = 0; i < kProofPoolEntries; ++i) {
    if (a.poolPhases[i] != b.poolPhases[i]) return false;
  }
  return true;
}
