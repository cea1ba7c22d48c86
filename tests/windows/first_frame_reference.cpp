// first_frame_reference.cpp -- the Linux build's first play frame, drawn in memory by the headless
// device (the pixel rule and the blending of SDL's software renderer, byte for byte), written as a
// BMP for the Wine test to hold the Windows exe's screen against.
// Usage: quolva-first-frame-reference OUT.bmp  (run in a folder holding the game's data)
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/frame_cycle.h"
#include "app/headless_host.h"
#include "app/main_window.h"
#include "render/bmp_writer.h"
#include "render/device.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.bmp\n", argv[0]);
    return 2;
  }
  InstallHeadlessHost();
  if (g_pD3DDevice == nullptr) {
    std::fprintf(stderr, "no drawing device in memory\n");
    return 1;
  }
  // The initialisation frame (stage 1 built), then the first play frame: the two frames the exe
  // presents before the test's screenshot.
  for (int frame = 0; frame < 2; ++frame) {
    if (!RunFrame()) {
      std::fprintf(stderr, "frame %d failed\n", frame + 1);
      return 1;
    }
  }
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(kClientWidth) * kClientHeight);
  if (!g_pD3DDevice->ReadPixels(0, 0, kClientWidth, kClientHeight, argb.data())) {
    std::fprintf(stderr, "the frame cannot be read back\n");
    return 1;
  }
  const bool written = bmp_fixture::WriteBmp(argv[1], kClientWidth, kClientHeight, 24,
                                             [&](int x, int y) {
                                               return argb[static_cast<std::size_t>(y) * kClientWidth + x] & 0xFFFFFFu;
                                             });
  RemoveHeadlessHost();
  if (!written) {
    std::fprintf(stderr, "%s cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
