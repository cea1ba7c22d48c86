// flight_tables_test.cpp -- the flight's tables against the maths library they stand in for:
// every whole-degree aim and every bounce count, bit for bit, on this build.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "game/flight_tables.h"

namespace {

// Read through a volatile so the compiler cannot fold the library call into a constant of its
// own making: the reference is the library this build runs with.
volatile int g_opaque = 0;

int Opaque(int value) { return value + g_opaque; }

// The flight's sine and cosine as it formed them before the tables.
float LibrarySine(int degrees, bool cosine) {
  const float toRadians = static_cast<float>(3.14159265358979323846 / 180.0);
  const float radians =
      static_cast<float>(static_cast<double>(static_cast<float>(Opaque(degrees))) * toRadians);
  return static_cast<float>(cosine ? std::cos(static_cast<double>(radians))
                                   : std::sin(static_cast<double>(radians)));
}

float LibraryDamping(int count) {
  return static_cast<float>(
      std::pow(static_cast<double>(0.81f), static_cast<double>(static_cast<float>(Opaque(count)))));
}

TEST(FlightTables, EveryAimHasTheLibrarysSineAndCosineBitForBit) {
  for (int degrees = 0; degrees <= 180; ++degrees) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(AimSine(degrees)),
              std::bit_cast<std::uint32_t>(LibrarySine(degrees, false)))
        << "sin of " << degrees << " degrees: " << AimSine(degrees) << " against "
        << LibrarySine(degrees, false);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(AimCosine(degrees)),
              std::bit_cast<std::uint32_t>(LibrarySine(degrees, true)))
        << "cos of " << degrees << " degrees: " << AimCosine(degrees) << " against "
        << LibrarySine(degrees, true);
  }
}

TEST(FlightTables, EveryBounceCountHasTheLibrarysDampingBitForBit) {
  const int vanishing = FirstVanishingBounce();
  // Every count up to the one whose damping rounds to 0, and a stretch past it.
  for (int count = 0; count < vanishing + 64; ++count) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(BounceDamping(static_cast<float>(count))),
              std::bit_cast<std::uint32_t>(LibraryDamping(count)))
        << "0.81 to the power " << count;
  }
  EXPECT_NE(LibraryDamping(vanishing - 1), 0.0f) << "the table stops too early";
  // The count is a float: from 2^24 on adding 1 leaves it where it is.
  for (int count : {1000, 100000, 1 << 24}) {
    EXPECT_EQ(BounceDamping(static_cast<float>(count)), 0.0f);
    EXPECT_EQ(LibraryDamping(count), 0.0f) << count;
  }
}

}  // namespace
