// effects.cpp -- the three short effects: a springy launch, a falling miss, a bright clear.
#include <cmath>

#include "audio_files.h"

namespace {

// Smooth start and end over the given seconds, so no effect clicks.
void Fade(std::vector<double>& s, double in, double out) {
  const std::size_t nIn = static_cast<std::size_t>(in * kSampleRate);
  const std::size_t nOut = static_cast<std::size_t>(out * kSampleRate);
  for (std::size_t i = 0; i < s.size(); ++i) {
    double g = 1.0;
    if (i < nIn) g *= 0.5 - 0.5 * std::cos(M_PI * i / nIn);
    const std::size_t fromEnd = s.size() - 1 - i;
    if (fromEnd < nOut) g *= 0.5 - 0.5 * std::cos(M_PI * fromEnd / nOut);
    s[i] *= g;
  }
}

std::vector<std::int16_t> ToPcm(const std::vector<double>& s, double peak) {
  double max = 1e-9;
  for (double v : s) max = std::fmax(max, std::fabs(v));
  std::vector<std::int16_t> out(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = static_cast<std::int16_t>(std::lround(s[i] / max * peak * 32767));
  return out;
}

}  // namespace

std::vector<std::int16_t> SynthesizeLaunchEffect() {
  // A quick upward chirp with a soft square edge: the spring of a launch or bounce.
  const int n = kSampleRate * 16 / 100;
  std::vector<double> s(n);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double freq = 320 + 900 * t / 0.16;
    phase += 2 * M_PI * freq / kSampleRate;
    const double tone = std::sin(phase) + 0.3 * std::sin(3 * phase) / 3;
    s[i] = tone * std::exp(-t * 14);
  }
  Fade(s, 0.004, 0.03);
  return ToPcm(s, kEffectPeak);
}

std::vector<std::int16_t> SynthesizeMissEffect() {
  // A falling, wobbling buzz: something went wrong.
  const int n = kSampleRate * 55 / 100;
  std::vector<double> s(n);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double freq = (420 * std::exp(-t * 2.6) + 70) * (1 + 0.04 * std::sin(2 * M_PI * 11 * t));
    phase += 2 * M_PI * freq / kSampleRate;
    double square = 0;
    for (int h = 1; h <= 9; h += 2) square += std::sin(h * phase) / h;
    s[i] = square * (1 - t / 0.55 * 0.6);
  }
  Fade(s, 0.005, 0.08);
  return ToPcm(s, kEffectPeak * 0.93);  // a buzz sounds louder than a chirp
}

std::vector<std::int16_t> SynthesizeClearEffect() {
  // A rising major arpeggio with a ringing top note: the stage is done.
  const double notes[] = {523.25, 659.25, 783.99, 1046.5};
  const double step = 0.08;
  const int n = kSampleRate * 9 / 10;
  std::vector<double> s(n, 0.0);
  for (int k = 0; k < 4; ++k) {
    const double start = k * step;
    const double decay = k == 3 ? 3.5 : 9.0;
    for (int i = static_cast<int>(start * kSampleRate); i < n; ++i) {
      const double t = static_cast<double>(i) / kSampleRate - start;
      const double attack = std::fmin(1.0, t / 0.004);
      s[i] += attack * std::exp(-t * decay) *
              (std::sin(2 * M_PI * notes[k] * t) + 0.35 * std::sin(4 * M_PI * notes[k] * t));
    }
  }
  Fade(s, 0.003, 0.12);
  return ToPcm(s, kEffectPeak);
}
