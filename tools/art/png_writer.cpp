// png_writer.cpp -- a minimal PNG encoder: one IDAT of stored (uncompressed) deflate blocks.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "icon.h"

namespace {

// PNG's integers are big-endian, unlike the game's other files.
void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Works bit by bit without a table. The term 0u - (crc & 1u) is all ones when the low bit is set
// and zero otherwise, so the polynomial is applied without a branch.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
  PutBig32(out, static_cast<std::uint32_t>(body.size()));
  // The checksum covers the type and the body but not the length, so its range starts after the
  // length field.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  PutBig32(out, Crc32(&out[start], out.size() - start));
}

// A zlib stream holding the bytes in stored blocks of at most 65535 bytes each.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
  // Zlib header: the two bytes read as one big-endian number, 30721, must divide by 31, so neither
  // can be changed alone.
  std::vector<std::uint8_t> out{0x78, 0x01};
  std::size_t at = 0;
  // Testing at the end lets empty input still produce one final block of length 0, which the
  // stream needs. An input of 70000 bytes gives blocks of 65535 and 4465.
  do {
    const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + length == raw.size();
    // Bit 0 marks the final block and the two type bits above it are zero for stored data. Stored
    // blocks end on a byte boundary, so each header can start with a whole byte.
    out.push_back(last ? 1 : 0);
    out.push_back(length & 0xFF);
    out.push_back(length >> 8);
    // The length is followed by its ones' complement, both low byte first, unlike the big-endian
    // checksum at the end.
    out.push_back(~length & 0xFF);
    out.push_back((~length >> 8) & 0xFF);
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < raw.size());
  // Adler-32 of the uncompressed bytes. Reducing at each step keeps both sums below 65521, so they
  // pack into 16 bits each; empty input gives 1.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521u;
    b = (b + a) % 65521u;
  }
  PutBig32(out, (b << 16) | a);
  return out;
}

}  // namespace

bool WritePng(const IconImage& image, const std::string& path) {
  std::vector<std::uint8_t> raw;
  // Each row takes one filter byte plus its pixels, and the loop relies on rgba holding size ×
  // size × 4 bytes.
  const std::size_t row = static_cast<std::size_t>(image.size) * 4;
  raw.reserve((row + 1) * image.size);
  for (int y = 0; y < image.size; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), image.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
               image.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
  }
  std::vector<std::uint8_t> header;
  PutBig32(header, static_cast<std::uint32_t>(image.size));
  PutBig32(header, static_cast<std::uint32_t>(image.size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, filter 0, no interlace
  std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(file, "IHDR", header);
  PutChunk(file, "IDAT", StoredZlib(raw));
  PutChunk(file, "IEND", {});
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  // Buffered data may reach the disk only at fclose, so its result counts as well as the write's.
  bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0) ok = false;
  return ok;
}
