// wire_words.h -- the score exchange's fields: 16-bit little-endian words, whatever the host's byte order.
#pragma once

#include <cstdint>

inline std::uint16_t ReadWord(const std::uint8_t* bytes, int offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline void WriteWord(std::uint8_t* out, int offset, std::uint16_t value) {
  out[offset] = static_cast<std::uint8_t>(value & 0xFF);
  out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
