// music.cpp -- the background tune: lead, echo, pad, bass and drums on an A minor loop.
// Every sound that rings past the last bar is wrapped onto the first, so the restart from
// the top continues the tail seamlessly.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio_files.h"

namespace {

constexpr double kBeat = static_cast<double>(kMusicFrames) / kSampleRate / (kMusicBars * 4);
constexpr double kEighth = kBeat / 2;
constexpr double kBar = 4 * kBeat;

struct Mix {
  std::vector<double> left, right;
  std::uint32_t noise = 0x2468ACE1u;  // fixed seed: every build makes the same file

  Mix() : left(kMusicFrames, 0.0), right(kMusicFrames, 0.0) {}
  void Add(std::int64_t frame, double value, double pan) {  // pan 0 left .. 1 right
    const std::int64_t i = ((frame % kMusicFrames) + kMusicFrames) % kMusicFrames;
    left[i] += value * std::cos(pan * M_PI / 2);
    right[i] += value * std::sin(pan * M_PI / 2);
  }
  double Noise() {
    noise = noise * 1103515245u + 12345u;
    return ((noise >> 9) & 0xFFFF) / 32768.0 - 1.0;
  }
};

double MidiToHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

int NoteNumber(const std::string& name) {
  static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int n = base[name[0] - 'A'];
  std::size_t pos = 1;
  if (pos < name.size() && name[pos] == '#') {
    ++n;
    ++pos;
  }
  return n + 12 * (std::stoi(name.substr(pos)) + 1);
}

// Attack, decay to a sustain level, release after the note's length.
double Envelope(double t, double length, double attack, double decay, double sustain, double release) {
  double level;
  if (t < attack) level = t / attack;
  else if (t < attack + decay) level = 1 - (1 - sustain) * (t - attack) / decay;
  else level = sustain;
  if (t > length) level *= std::fmax(0.0, 1 - (t - length) / release);
  return level;
}

enum class Voice { Lead, Bass, Pad };

void Note(Mix& mix, Voice voice, double start, double length, int note, double gain, double pan) {
  const double hz = MidiToHz(note);
  const double release = voice == Voice::Pad ? 0.3 : 0.06;
  const auto first = static_cast<std::int64_t>(start * kSampleRate);
  const auto count = static_cast<std::int64_t>((length + release) * kSampleRate);
  double smooth = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    const double t = static_cast<double>(k) / kSampleRate;
    const double phase = std::fmod(hz * t, 1.0);
    double wave = 0, env = 0;
    switch (voice) {
      case Voice::Lead: {
        const double vibrato = t > 0.15 ? 0.004 * std::sin(2 * M_PI * 5.5 * t) : 0.0;
        const double p = std::fmod(hz * (1 + vibrato) * t, 1.0);
        const double pulse = p < 0.3 ? 1.0 : -0.43;
        smooth += (pulse - smooth) * 0.18;  // a gentle low-pass takes the buzz off the pulse
        wave = smooth;
        env = Envelope(t, length, 0.006, 0.09, 0.55, release);
        break;
      }
      case Voice::Bass:
        wave = 0.7 * (4 * std::fabs(phase - 0.5) - 1) + 0.5 * std::sin(2 * M_PI * phase);
        env = Envelope(t, length, 0.004, 0.12, 0.6, release);
        break;
      case Voice::Pad:
        wave = std::sin(2 * M_PI * phase) + 0.2 * std::sin(4 * M_PI * phase);
        env = Envelope(t, length, 0.25, 0.4, 0.8, release);
        break;
    }
    mix.Add(first + k, wave * env * gain, pan);
  }
}

void Kick(Mix& mix, double start) {
  const auto first = static_cast<std::int64_t>(start * kSampleRate);
  double phase = 0;
  for (int k = 0; k < kSampleRate / 4; ++k) {
    const double t = static_cast<double>(k) / kSampleRate;
    phase += 2 * M_PI * (45 + 110 * std::exp(-t * 30)) / kSampleRate;
    mix.Add(first + k, 0.9 * std::sin(phase) * std::exp(-t * 12) * std::fmin(1.0, t / 0.002), 0.5);
  }
}

void Snare(Mix& mix, double start, double gain) {
  const auto first = static_cast<std::int64_t>(start * kSampleRate);
  for (int k = 0; k < kSampleRate / 5; ++k) {
    const double t = static_cast<double>(k) / kSampleRate;
    const double body = std::sin(2 * M_PI * 185 * t) * std::exp(-t * 30);
    const double hiss = mix.Noise() * std::exp(-t * 22);
    mix.Add(first + k, gain * (0.4 * body + 0.5 * hiss) * std::fmin(1.0, t / 0.001), 0.45);
  }
}

void Hat(Mix& mix, double start, double gain) {
  const auto first = static_cast<std::int64_t>(start * kSampleRate);
  double last = 0;
  for (int k = 0; k < kSampleRate / 20; ++k) {
    const double t = static_cast<double>(k) / kSampleRate;
    const double n = mix.Noise();
    mix.Add(first + k, gain * (n - last) * 0.5 * std::exp(-t * 70) * std::fmin(1.0, t / 0.001), 0.62);
    last = n;
  }
}

// Melody phrases: eight slots of an eighth note per bar; "-" holds, "." rests.
const char* const kPhraseA[8] = {
    "A4 - C5 - E5 - D5 C5", "A4 - - - F4 - A4 -", "G4 - C5 - E5 - G5 -", "D5 - - - B4 - . .",
    "A4 - C5 - E5 - A5 -",  "G5 - F5 - E5 - C5 -", "D5 - E5 - C5 - G4 -", "B4 - - - D5 - - -",
};
const char* const kPhraseB[8] = {
    "E5 - - A5 - - G5 -", "F5 - - E5 - - C5 -", "E5 - - G5 - - C6 -", "B5 - - - G5 - - -",
    "A5 - G5 - E5 - C5 -", "F5 - E5 - C5 - A4 -", "G4 - C5 - E5 - D5 -", "D5 - - - - - . .",
};

void PlayPhraseBar(Mix& mix, const char* bar, double barStart) {
  std::vector<std::string> slots;
  std::string token;
  for (const char* p = bar;; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (!token.empty()) slots.push_back(token);
      token.clear();
      if (*p == '\0') break;
    } else {
      token += *p;
    }
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i] == "-" || slots[i] == ".") continue;
    std::size_t held = 1;
    while (i + held < slots.size() && slots[i + held] == "-") ++held;
    const double start = barStart + i * kEighth, length = held * kEighth * 0.92;
    const int note = NoteNumber(slots[i]);
    Note(mix, Voice::Lead, start, length, note, 0.22, 0.4);
    // A dotted-eighth echo on the other side widens the lead.
    Note(mix, Voice::Lead, start + 3 * kEighth, length, note, 0.08, 0.8);
  }
}

}  // namespace

std::vector<std::int16_t> SynthesizeMusic() {
  Mix mix;
  // Am, F, C, G: the last bar's G leads back into the first bar's Am on every restart.
  const int roots[4] = {45, 41, 48, 43};
  const int thirds[4] = {48, 45, 52, 47};
  const int fifths[4] = {52, 48, 55, 50};
  for (int bar = 0; bar < kMusicBars; ++bar) {
    const double t0 = bar * kBar;
    const int chord = bar % 4;
    // Pad: the chord held across the bar, spread left to right.
    Note(mix, Voice::Pad, t0, kBar * 0.95, roots[chord] + 12, 0.06, 0.2);
    Note(mix, Voice::Pad, t0, kBar * 0.95, thirds[chord] + 12, 0.05, 0.5);
    Note(mix, Voice::Pad, t0, kBar * 0.95, fifths[chord] + 12, 0.05, 0.8);
    // Bass: root, root, octave, root on the eighths.
    const int bassPattern[8] = {0, 0, 12, 0, 0, 0, 12, 7};
    for (int e = 0; e < 8; ++e) {
      Note(mix, Voice::Bass, t0 + e * kEighth, kEighth * 0.8, roots[chord] - 12 + bassPattern[e], 0.3, 0.5);
    }
    // Drums; the last bar ends with a snare run into the top.
    Kick(mix, t0);
    Kick(mix, t0 + 2 * kBeat);
    if (bar % 2 == 1) Kick(mix, t0 + 2.5 * kBeat);
    Snare(mix, t0 + kBeat, 0.5);
    Snare(mix, t0 + 3 * kBeat, 0.5);
    for (int e = 0; e < 8; ++e) Hat(mix, t0 + e * kEighth, e % 2 == 0 ? 0.22 : 0.14);
    if (bar == kMusicBars - 1) {
      for (int k = 0; k < 4; ++k) Snare(mix, t0 + 3 * kBeat + k * kBeat / 4, 0.25 + 0.08 * k);
    }
    // Melody: four bars of groove, then A, B, A, and four bars to breathe before the loop.
    if (bar >= 4 && bar < 12) PlayPhraseBar(mix, kPhraseA[bar - 4], t0);
    if (bar >= 12 && bar < 20) PlayPhraseBar(mix, kPhraseB[bar - 12], t0);
    if (bar >= 20 && bar < 28) PlayPhraseBar(mix, kPhraseA[bar - 20], t0);
  }
  double peak = 1e-9;
  for (std::int64_t i = 0; i < kMusicFrames; ++i) peak = std::fmax(peak, std::fmax(std::fabs(mix.left[i]), std::fabs(mix.right[i])));
  std::vector<std::int16_t> out(static_cast<std::size_t>(kMusicFrames) * 2);
  const double scale = kMusicPeak * 32767 / peak;
  for (std::int64_t i = 0; i < kMusicFrames; ++i) {
    out[2 * i] = static_cast<std::int16_t>(std::lround(mix.left[i] * scale));
    out[2 * i + 1] = static_cast<std::int16_t>(std::lround(mix.right[i] * scale));
  }
  return out;
}
