// flight_tables.cpp -- the aim's sines and cosines and the bounce dampings, worked out by the
// compiler in double-double arithmetic and rounded the way the maths library's results were.
#include "game/flight_tables.h"

#include <array>
#include <cassert>

namespace {

constexpr float kDegreesToRadians = static_cast<float>(3.14159265358979323846 / 180.0);
constexpr float kBounceDamping = 0.81f;

// A value held as an unevaluated sum hi + lo of two doubles, |lo| at most half an ulp of hi:
// about 106 bits, enough that rounding hi + lo to double gives the correctly rounded result of
// the series and products below. Every step is a plain IEEE operation, done at compile time.
struct DoubleDouble {
  double hi;
  double lo;
};

consteval DoubleDouble QuickTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

consteval DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// Dekker's split and product: hi * lo parts of 26 bits multiply exactly.
consteval DoubleDouble Split(double a) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  const double hi = t - (t - a);
  return {hi, a - hi};
}

consteval DoubleDouble TwoProduct(double a, double b) {
  const double p = a * b;
  const DoubleDouble sa = Split(a);
  const DoubleDouble sb = Split(b);
  const double error = ((sa.hi * sb.hi - p) + sa.hi * sb.lo + sa.lo * sb.hi) + sa.lo * sb.lo;
  return {p, error};
}

consteval DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble s = TwoSum(a.hi, b.hi);
  return QuickTwoSum(s.hi, s.lo + a.lo + b.lo);
}

consteval DoubleDouble Negate(DoubleDouble a) { return {-a.hi, -a.lo}; }

consteval DoubleDouble Multiply(DoubleDouble a, double b) {
  const DoubleDouble p = TwoProduct(a.hi, b);
  return QuickTwoSum(p.hi, p.lo + a.lo * b);
}

consteval DoubleDouble Divide(DoubleDouble a, double b) {
  const double q1 = a.hi / b;
  const DoubleDouble p = TwoProduct(q1, b);
  const double remainder = ((a.hi - p.hi) - p.lo) + a.lo;
  return QuickTwoSum(q1, remainder / b);
}

consteval double Magnitude(double a) { return a < 0.0 ? -a : a; }

// The Taylor series of sin (first power 1) or cos (first power 0) at x, which is at most a
// little over pi here: the terms fall below 1e-40 long before the limit on their number.
consteval DoubleDouble TaylorSeries(double x, int firstPower) {
  DoubleDouble term = firstPower == 0 ? DoubleDouble{1.0, 0.0} : DoubleDouble{x, 0.0};
  DoubleDouble sum = term;
  for (int n = firstPower + 2; n < 200 && Magnitude(term.hi) > 1e-40; n += 2) {
    term = Negate(Divide(Multiply(Multiply(term, x), x), static_cast<double>((n - 1) * n)));
    sum = Add(sum, term);
  }
  return sum;
}

// The aim's radians exactly as the flight forms them: degrees times the single-precision
// factor, rounded to single precision.
consteval double AimRadians(int degrees) {
  return static_cast<float>(static_cast<double>(degrees) * static_cast<double>(kDegreesToRadians));
}

// hi is the double nearest hi + lo; the flight then rounds that double to single precision,
// as it did the maths library's double.
consteval float RoundToFloat(DoubleDouble value) { return static_cast<float>(value.hi); }

consteval std::array<float, kAimDegrees> MakeAimTable(int firstPower) {
  std::array<float, kAimDegrees> table{};
  for (int degrees = 0; degrees < kAimDegrees; ++degrees) {
    table[degrees] = RoundToFloat(TaylorSeries(AimRadians(degrees), firstPower));
  }
  return table;
}

consteval int CountUntilDampingVanishes() {
  DoubleDouble power{1.0, 0.0};
  int count = 0;
  while (RoundToFloat(power) != 0.0f) {
    power = Multiply(power, static_cast<double>(kBounceDamping));
    ++count;
  }
  return count;
}

constexpr int kDampingCount = CountUntilDampingVanishes();

consteval std::array<float, kDampingCount> MakeDampingTable() {
  std::array<float, kDampingCount> table{};
  DoubleDouble power{1.0, 0.0};
  for (int count = 0; count < kDampingCount; ++count) {
    table[count] = RoundToFloat(power);
    power = Multiply(power, static_cast<double>(kBounceDamping));
  }
  return table;
}

constexpr std::array<float, kAimDegrees> kAimSine = MakeAimTable(1);
constexpr std::array<float, kAimDegrees> kAimCosine = MakeAimTable(0);
constexpr std::array<float, kDampingCount> kDamping = MakeDampingTable();

static_assert(kAimSine[0] == 0.0f && kAimCosine[0] == 1.0f && kDamping[0] == 1.0f);
static_assert(kAimSine[90] == 1.0f && kDamping[1] == kBounceDamping);

}  // namespace

float AimSine(int degrees) {
  assert(degrees >= 0 && degrees < kAimDegrees);
  return kAimSine[degrees];
}

float AimCosine(int degrees) {
  assert(degrees >= 0 && degrees < kAimDegrees);
  return kAimCosine[degrees];
}

float BounceDamping(float bounceCount) {
  // A count is a whole number from 0 on (a float stops growing at 2^24, far past the table).
  assert(bounceCount >= 0.0f);
  return bounceCount < static_cast<float>(kDampingCount) ? kDamping[static_cast<int>(bounceCount)]
                                                         : 0.0f;
}

int FirstVanishingBounce() { return kDampingCount; }
