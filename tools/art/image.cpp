// image.cpp -- 24-bit BMP writing and reading.
#include "image.h"

#include <cstdio>

#include "common/little_endian.h"

namespace {

// Builds the value byte by byte, so the host's byte order and alignment play no part. The top byte
// is made unsigned before its shift, because 128 or more shifted by 24 would not fit a signed int.
std::uint32_t Get32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool WriteBmp(const Image& image, const std::string& path) {
  // Rounds a row up to a multiple of 4 bytes: a width of 5 gives 15 bytes, and (15 + 3) & ~3 makes
  // 16.
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(image.width) * 3 + 3) & ~3u;
  const std::uint32_t dataBytes = rowBytes * image.height;
  std::vector<std::uint8_t> out;
  out.reserve(54 + dataBytes);
  out.push_back('B');
  out.push_back('M');
  Put32(out, 54 + dataBytes);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, image.width);
  Put32(out, image.height);
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);  // BI_RGB
  Put32(out, dataBytes);
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  // A positive height in the header means the bottom row comes first, so the rows are walked
  // backwards.
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb& p = image.at(x, y);
      out.push_back(p.b);
      out.push_back(p.g);
      out.push_back(p.r);
    }
    for (std::uint32_t pad = image.width * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool wrote = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  const bool closed = std::fclose(f) == 0;
  return wrote && closed;
}

bool ReadBmp(const std::string& path, Image& image) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(f);
  // The 54-byte minimum covers every fixed header offset read below.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const std::uint32_t offset = Get32(&bytes[10]);
  const auto width = static_cast<std::int32_t>(Get32(&bytes[18]));
  const auto height = static_cast<std::int32_t>(Get32(&bytes[22]));
  // Negative heights, which BMP uses for top-down rows, are refused here too. The size cap keeps
  // the row arithmetic well inside 32 bits.
  if (Get16(&bytes[28]) != 24 || Get32(&bytes[30]) != 0 || width <= 0 || height <= 0 ||
      width > 16384 || height > 16384) {
    return false;
  }
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  // The offset is compared first because the unsigned subtraction would wrap if it lay past the
  // end.
  if (offset > bytes.size() || bytes.size() - offset < static_cast<std::size_t>(rowBytes) * height) {
    return false;
  }
  // The caller's image is replaced only once every check has passed, so a refused file leaves it
  // as it was.
  image = Image(width, height, Rgb{0, 0, 0});
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = &bytes[offset + static_cast<std::size_t>(height - 1 - y) * rowBytes];
    for (int x = 0; x < width; ++x) image.at(x, y) = Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
  }
  return true;
}
