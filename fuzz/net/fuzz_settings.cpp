// fuzz_settings.cpp -- the settings file reader and writer on any file text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)ReadProfileNumber(text, "SETTING", "USERID");

  // Whatever the file held, the id written is the id read back, and writing it again
  // changes nothing.
  std::string written = WriteProfileValue(text, "SETTING", "USERID", "65535");
  if (ReadProfileNumber(written, "setting", "userid") != 65535u) std::abort();
  if (WriteProfileValue(written, "SETTING", "USERID", "65535") != written) std::abort();
  return 0;
}
