// graphics_software_rasteriser.cpp -- the names of the CPU rasterisers an OpenGL driver may report.
#include "platform/graphics_software_rasteriser.h"

#include <cctype>
#include <cstddef>

namespace {

// Looks for each known name anywhere inside the reported one. The entries must stay in lower case,
// because only the reported text is lowered before the comparison.
constexpr const char* kSoftwareNames[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer"};

bool ContainsIgnoringCase(const char* text, const char* word) {
  for (; *text != '\0'; ++text) {
    std::size_t i = 0;
    // The cast keeps bytes above 127 from reaching std::tolower as negative values, which it does
    // not accept.
    while (word[i] != '\0' && text[i] != '\0' &&
           std::tolower(static_cast<unsigned char>(text[i])) == word[i]) {
      ++i;
    }
    if (word[i] == '\0') return true;
  }
  return false;
}

}  // namespace

bool IsSoftwareRasteriser(const char* rendererName) {
  if (rendererName == nullptr) return false;
  for (const char* name : kSoftwareNames) {
    if (ContainsIgnoringCase(rendererName, name)) return true;
  }
  return false;
}
