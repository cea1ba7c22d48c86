// proof_format_test.cpp -- a proof's bytes: the layout, the round trip, the longest proof, and
// every kind of damage the decoder must name instead of reading.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "proof/proof_format.h"

namespace {

// Pins down the byte form of a proof from both ends. A small hand-built proof is encoded and
// compared with the expected words, then varied for round trips and stretched to the longest
// record. The same proof is also spoiled, as a struct for the encoder, which must return 0, and as
// bytes for the decoder, which must name the fault. The damage cases address words by fixed index,
// so a change to the layout or to the small proof means renumbering them along with the expected
// list. Words are built low byte first, as SetWord also writes them.
std::vector<std::uint8_t> Words(std::initializer_list<int> words) {
  std::vector<std::uint8_t> bytes;
  for (int w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
  }
  return bytes;
}

// A float travels as its raw IEEE bits in two words, low half first: 1.0f is 0x3F800000, so 0x0000
// and then 0x3F80. Comparing bits avoids any rounding.
int FloatLow(float f) { return static_cast<int>(std::bit_cast<std::uint32_t>(f) & 0xFFFF); }
int FloatHigh(float f) { return static_cast<int>(std::bit_cast<std::uint32_t>(f) >> 16); }

// A stage 3 proof begun after a clear with the ball in mid-flight, the first 40 pool entries
// long used, the next at phase 17: seven frames with nothing held, a launch, two frames
// turning left and one turning right.
std::unique_ptr<Proof> SmallProof() {
  // make_unique value-initialises the proof. The expected words count on the pool entries after
  // the first 41 being 0.
  auto proof = std::make_unique<Proof>();
  proof->userId = 4242;
  ProofStart& s = proof->start;
  s.stage = 3;
  s.aim = 97;
  s.stageTime = 1;
  s.controls = kProofMiddle | kProofLeft;
  s.landed = true;
  s.chargeFrames = 11;
  s.bounceCount = 2;
  s.flightFrames = 70000;  // past one word
  s.launchPower = 6.6f;
  s.ballLeft = 61.25f;
  s.ballTop = -12.5f;
  s.ballRight = 109.25f;
  s.ballBottom = 19.5f;
  for (int i = 0; i < 40; ++i) s.poolPhases[i] = 255;
  s.poolPhases[40] = 17;
  const std::uint8_t frames[] = {0,          0,          0,          0, 0, 0, 0, kProofMiddle,
                                 kProofLeft, kProofLeft, kProofRight};
  proof->frameCount = static_cast<int>(sizeof frames);
  for (int i = 0; i < proof->frameCount; ++i) proof->frames[i] = frames[i];
  // The first frame is played at stageTime itself, hence the minus one: 1 + 11 - 1 = 11.
  proof->claimedTime = s.stageTime + proof->frameCount - 1;
  return proof;
}

// Encodes into a buffer of the longest size and trims it to the length returned. A refused proof
// returns 0 and so comes back as an empty vector.
std::vector<std::uint8_t> Encode(const Proof& proof) {
  std::vector<std::uint8_t> bytes(kProofLongestBytes);
  const int n = EncodeProof(proof, bytes.data(), bytes.size());
  bytes.resize(static_cast<std::size_t>(n));
  return bytes;
}

void ExpectSameProof(const Proof& a, const Proof& b) {
  EXPECT_EQ(a.userId, b.userId);
  EXPECT_EQ(a.claimedTime, b.claimedTime);
  EXPECT_TRUE(SameProofStart(a.start, b.start));
  // Stops here on a mismatch, so the loop never compares frames that only one proof has. A failed
  // ASSERT leaves this helper only, not the calling test.
  ASSERT_EQ(a.frameCount, b.frameCount);
  for (int i = 0; i < a.frameCount; ++i) ASSERT_EQ(a.frames[i], b.frames[i]) << "frame " << i;
}

TEST(ProofFormat, SmallProofHasTheDocumentedWords) {
  const auto proof = SmallProof();
  const ProofStart& s = proof->start;
  // The pool goes as runs of equal phases, at most 256 entries a word. The run of seven frames
  // with nothing held is one word; the last four frames, too choppy for runs, share a packed
  // word three bits apiece.
  const int packed = 0x8000 | kProofMiddle | kProofLeft << 3 | kProofLeft << 6 | kProofRight << 9;
  // Word 8 joins the landed flag, 0x8, with the held controls, 5. A pool word is the run length
  // less one in the high byte and the phase in the low: 39 << 8 | 255 is 40 entries of 255. The
  // five pool words cover 40 + 1 + 256 + 256 + 215 = 768 entries. In a frame run the buttons sit
  // from bit 12 up and the length less one below, so 0 << 12 | 6 is seven frames with nothing
  // held.
  const std::vector<std::uint8_t> expected = Words({2 * 31,
                                                    2,
                                                    4242,
                                                    3,
                                                    11,
                                                    11,
                                                    97,
                                                    1,
                                                    0x8 | 5,
                                                    11,
                                                    2,
                                                    70000 & 0xFFFF,
                                                    70000 >> 16,
                                                    FloatLow(s.launchPower),
                                                    FloatHigh(s.launchPower),
                                                    FloatLow(s.ballLeft),
                                                    FloatHigh(s.ballLeft),
                                                    FloatLow(s.ballTop),
                                                    FloatHigh(s.ballTop),
                                                    FloatLow(s.ballRight),
                                                    FloatHigh(s.ballRight),
                                                    FloatLow(s.ballBottom),
                                                    FloatHigh(s.ballBottom),
                                                    39 << 8 | 255,
                                                    0 << 8 | 17,
                                                    255 << 8,
                                                    255 << 8,
                                                    214 << 8,
                                                    0 << 12 | 6,
                                                    packed,
                                                    0xFFFF});
  EXPECT_EQ(Encode(*proof), expected);
}

TEST(ProofFormat, DecodesWhatItEncodesWhateverTheButtons) {
  struct Case {
    const char* what;
    std::function<void(Proof&)> frames;
  };
  const Case cases[] = {
      {"one frame",
       [](Proof& p) {
         p.frameCount = 1;
         p.frames[0] = kProofButtons;
       }},
      {"a run at the longest a word holds and one past it",
       [](Proof& p) {
         // The first kProofMaxRun frames hold 4 and fill one run exactly. The remaining
         // kProofMaxRun + 1 hold 3, so that run has to spill one frame into another word.
         p.frameCount = 2 * kProofMaxRun + 1;
         for (int i = 0; i < p.frameCount; ++i) p.frames[i] = i < kProofMaxRun ? 4 : 3;
       }},
      {"runs of one to six frames",
       [](Proof& p) {
         int i = 0;
         // Each run uses its own length as the button value, so neighbouring runs differ and
         // cannot merge. The lengths add up to 21 frames, mixing runs too short to be worth a word
         // with longer ones.
         for (int run = 1; run <= 6; ++run) {
           for (int k = 0; k < run; ++k) p.frames[i++] = static_cast<std::uint8_t>(run);
         }
         p.frameCount = i;
       }},
      {"every frame different, a packed word short of five at the end",
       [](Proof& p) {
         // Five frames fit a packed word, so 12 frames split as 5 + 5 + 2 and the last word has
         // three unused slots.
         p.frameCount = 12;
         for (int i = 0; i < p.frameCount; ++i) p.frames[i] = static_cast<std::uint8_t>(i % 8);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto proof = SmallProof();
    c.frames(*proof);
    // The edits change the frame count, and the encoder refuses a proof whose claimed time does
    // not follow from it.
    proof->claimedTime = proof->start.stageTime + proof->frameCount - 1;
    const std::vector<std::uint8_t> bytes = Encode(*proof);
    ASSERT_FALSE(bytes.empty());
    auto decoded = std::make_unique<Proof>();
    ASSERT_EQ(DecodeProof(bytes.data(), bytes.size(), decoded.get()), ProofError::kNone);
    ExpectSameProof(*proof, *decoded);
  }
}

TEST(ProofFormat, TheChoppiestLongestRecordFitsTheLongestProof) {
  auto proof = SmallProof();
  // Neighbouring phases always differ, so each pool entry costs a whole word, the worst case for
  // the runs.
  for (int i = 0; i < kProofPoolEntries; ++i) {
    proof->start.poolPhases[i] = static_cast<std::uint8_t>(i % 2);
  }
  // Starting at 0 lets the record reach kProofMaxFrames frames while the claimed time ends at
  // kProofMaxFrames - 1.
  proof->start.stageTime = 0;
  proof->frameCount = kProofMaxFrames;
  for (int i = 0; i < kProofMaxFrames; ++i) proof->frames[i] = static_cast<std::uint8_t>(i % 2);
  proof->claimedTime = kProofMaxFrames - 1;
  const std::vector<std::uint8_t> bytes = Encode(*proof);
  // Equality, not an upper bound: kProofLongestBytes has to be exactly the worst case, so a layout
  // change must move the constant too.
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kProofLongestBytes));
  auto decoded = std::make_unique<Proof>();
  ASSERT_EQ(DecodeProof(bytes.data(), bytes.size(), decoded.get()), ProofError::kNone);
  ExpectSameProof(*proof, *decoded);
}

TEST(ProofFormat, EncoderWritesNothingForAProofNoServerWouldRead) {
  struct Case {
    const char* what;
    std::function<void(Proof&)> damage;
  };
  const Case cases[] = {
      {"no frames",
       [](Proof& p) {
         // The claimed time follows the count, 1 + 0 - 1 = 0, so the missing frames are the only
         // fault.
         p.frameCount = 0;
         p.claimedTime = 0;
       }},
      {"past the longest stage time",
       [](Proof& p) {
         // Only the count is raised; no frame is written past the array. The claimed time again
         // agrees, 1 + (kProofMaxFrames + 1) - 1, leaving the length as the sole fault.
         p.frameCount = kProofMaxFrames + 1;
         p.claimedTime = kProofMaxFrames + 1;
       }},
      {"claimed time off by one", [](Proof& p) { ++p.claimedTime; }},
      {"a fourth button bit", [](Proof& p) { p.frames[3] = 8; }},
      {"aim 181", [](Proof& p) { p.start.aim = 181; }},
      {"NaN power",
       [](Proof& p) { p.start.launchPower = std::numeric_limits<float>::quiet_NaN(); }},
  };
  for (const Case& c : cases) {
    auto proof = SmallProof();
    c.damage(*proof);
    std::vector<std::uint8_t> out(kProofLongestBytes);
    EXPECT_EQ(EncodeProof(*proof, out.data(), out.size()), 0) << c.what;
  }
  // And nothing past the room it is given.
  const auto proof = SmallProof();
  // The small proof takes 62 bytes, so this leaves 61. The encoder must return 0 rather than a
  // cut-off proof.
  std::vector<std::uint8_t> out(Encode(*proof).size() - 1);
  EXPECT_EQ(EncodeProof(*proof, out.data(), out.size()), 0) << "one byte short of room";
}

// Damage to the small proof's bytes, and the fault the decoder must name.
struct Damage {
  const char* what;
  // Edits a fresh copy of the good bytes in place and may change their number. An edit that does
  // so must also rewrite word 0, unless the length mismatch is the fault it is after.
  std::function<void(std::vector<std::uint8_t>&)> apply;
  ProofError expected;
};

// The index counts words, not bytes, and is not checked against the size. Only the low 16 bits of
// value are kept.
void SetWord(std::vector<std::uint8_t>& b, std::size_t word, int value) {
  b[2 * word] = static_cast<std::uint8_t>(value & 0xFF);
  b[2 * word + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// word is the index of the low half; the high half goes into the word after it.
void SetFloat(std::vector<std::uint8_t>& b, std::size_t word, float value) {
  SetWord(b, word, FloatLow(value));
  SetWord(b, word + 1, FloatHigh(value));
}

// Inserts a word before the end mark and fixes the length word.
void InsertWordBeforeEnd(std::vector<std::uint8_t>& b, int value) {
  const std::vector<std::uint8_t> word = Words({value});
  // The end mark is the last two bytes, so the new word lands just ahead of it. The length is set
  // afterwards to count the insertion: 62 becomes 64.
  b.insert(b.end() - 2, word.begin(), word.end());
  SetWord(b, 0, static_cast<int>(b.size()));
}

TEST(ProofFormat, DecoderNamesEveryDamage) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // Word indices in the small proof: 0 length, 1 kind, 2 user, 3 stage, 4 claimed time, 5 frame
  // count, 6 aim, 7 stage time, 8 flags, 9 charge, 10 bounces, 11 flight frames, 13 power, 15 to
  // 22 the ball's edges, 23 to 27 the pool, 28 the frame run, 29 the packed frames, 30 the end
  // mark. Flight frames and floats take two words each.
  const Damage cases[] = {
      {"length word one more", [](auto& b) { SetWord(b, 0, static_cast<int>(b.size()) + 1); },
       ProofError::kLengthMismatch},
      {"last byte lost", [](auto& b) { b.pop_back(); }, ProofError::kLengthMismatch},
      {"a result request's kind", [](auto& b) { SetWord(b, 1, 1); }, ProofError::kWrongKind},
      {"kind 3", [](auto& b) { SetWord(b, 1, 3); }, ProofError::kWrongKind},
      {"end mark overwritten", [](auto& b) { SetWord(b, b.size() / 2 - 1, 0x7FFF); },
       ProofError::kNoEndMark},
      {"stage 0", [](auto& b) { SetWord(b, 3, 0); }, ProofError::kStage},
      {"stage 15", [](auto& b) { SetWord(b, 3, 15); }, ProofError::kStage},
      {"aim 181", [](auto& b) { SetWord(b, 6, 181); }, ProofError::kAim},
      {"start stage time 2", [](auto& b) { SetWord(b, 7, 2); }, ProofError::kStageTime},
      {"a flag past landed", [](auto& b) { SetWord(b, 8, 0x10); }, ProofError::kFlags},
      {"charge count 12", [](auto& b) { SetWord(b, 9, 12); }, ProofError::kChargeFrames},
      {"flight frames past 2^20",
       [](auto& b) {
         // High word 16 and low word 1 make 16 * 65536 + 1, one more than 2^20.
         SetWord(b, 11, 1);
         SetWord(b, 12, 16);
       },
       ProofError::kFlightFrames},
      {"negative power", [](auto& b) { SetFloat(b, 13, -1.0f); }, ProofError::kLaunchPower},
      {"NaN power", [](auto& b) { SetFloat(b, 13, std::numeric_limits<float>::quiet_NaN()); },
       ProofError::kLaunchPower},
      {"power past 2^20", [](auto& b) { SetFloat(b, 13, 2.0f * kProofMaxPower); },
       ProofError::kLaunchPower},
      {"infinite ball edge", [](auto& b) { SetFloat(b, 17, -kInfinity); },
       ProofError::kBallPosition},
      {"ball edge past 2^24", [](auto& b) { SetFloat(b, 21, 2.0f * kProofMaxCoordinate); },
       ProofError::kBallPosition},
      {"the pool's runs one entry past its end", [](auto& b) { SetWord(b, 27, 215 << 8); },
       ProofError::kPoolOver},
      {"the pool's runs one entry short, the frames read as its last",
       [](auto& b) { SetWord(b, 27, 213 << 8); }, ProofError::kFramesShort},
      {"the pool cut after its first two runs",
       [](auto& b) {
         // Drops words 25 to 27, leaving runs for 41 entries. Even with the frame words taken for
         // pool runs, the total stays far below 768.
         b.erase(b.begin() + 2 * 25, b.begin() + 2 * 28);
         SetWord(b, 0, static_cast<int>(b.size()));
       },
       ProofError::kPoolShort},
      {"no frames", [](auto& b) { SetWord(b, 5, 0); }, ProofError::kFrameCount},
      {"claimed one frame later", [](auto& b) { SetWord(b, 4, 12); }, ProofError::kClaimedTime},
      {"claimed one frame sooner", [](auto& b) { SetWord(b, 4, 10); }, ProofError::kClaimedTime},
      {"frame count past what the words hold",
       [](auto& b) {
         // The run gives 7 frames and one packed word at most 5, so 12 would still fit; 17 needs
         // another word. The claimed time moves along, so that its own check does not fire first.
         SetWord(b, 5, 17);
         SetWord(b, 4, 17);
       },
       ProofError::kFramesShort},
      {"frame count one less than the words hold",
       [](auto& b) {
         // Ten frames leave three for the packed word, whose fourth slot still holds the right
         // turn. Slots beyond the count must be 0.
         SetWord(b, 5, 10);
         SetWord(b, 4, 10);
       },
       ProofError::kPackedTail},
      {"a run past the frame count", [](auto& b) { SetWord(b, 28, 11); }, ProofError::kFramesOver},
      {"a word after the last frame", [](auto& b) { InsertWordBeforeEnd(b, 0x8000); },
       ProofError::kFramesOver},
      {"bits in the packed word's unused slot",
       [](auto& b) { SetWord(b, 29, b[58] | b[59] << 8 | 1 << 12); }, ProofError::kPackedTail},
      {"an odd byte after the end mark",
       [](auto& b) {
         // The last two bytes still read FF FF and the length word agrees, so only the odd size of
         // 63 betrays the extra byte.
         b.push_back(0xFF);
         SetWord(b, 0, static_cast<int>(b.size()));
       },
       ProofError::kNoEndMark},
      {"cut to the fixed part",
       [](auto& b) {
         // Words 0 to 22 are the fixed part, 46 bytes. The end mark is gone as well, so the size
         // has to be judged before the mark.
         b.resize(2 * 23);
         SetWord(b, 0, 46);
       },
       ProofError::kTooShort},
      {"longer than the longest proof",
       [](auto& b) {
         // The padding is zeros, so there is no end mark here either, and the size must again be
         // judged first.
         b.resize(kProofLongestBytes + 2, 0);
         SetWord(b, 0, static_cast<int>(b.size()));
       },
       ProofError::kTooLong},
  };
  const std::vector<std::uint8_t> good = Encode(*SmallProof());
  // The word indices above hold only for this exact length of 31 words.
  ASSERT_EQ(good.size(), 62u);
  for (const Damage& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.apply(bytes);
    auto proof = std::make_unique<Proof>();
    const ProofError error = DecodeProof(bytes.data(), bytes.size(), proof.get());
    EXPECT_EQ(error, c.expected) << c.what << ": " << DescribeProofError(error);
  }
}

TEST(ProofFormat, DecoderRefusesEveryTruncationAndEveryFlippedEndMarkBit) {
  const std::vector<std::uint8_t> good = Encode(*SmallProof());
  auto proof = std::make_unique<Proof>();
  // The length word still says 62, so no shorter prefix can match it. Which error comes back is
  // left open, as very short inputs may fail differently.
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_NE(DecodeProof(good.data(), n, proof.get()), ProofError::kNone) << n << " bytes";
  }
  for (int bit = 0; bit < 16; ++bit) {
    std::vector<std::uint8_t> bytes = good;
    // Bits 0 to 7 fall in the mark's low byte and 8 to 15 in its high byte: bit 9 flips mask 2 of
    // the last byte. The length stays right, so the mark alone is at fault.
    bytes[bytes.size() - 2 + bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
    EXPECT_EQ(DecodeProof(bytes.data(), bytes.size(), proof.get()), ProofError::kNoEndMark);
  }
}

}  // namespace
