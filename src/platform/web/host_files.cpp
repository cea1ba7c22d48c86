// web/host_files.cpp -- game files in a browser: emscripten's in-memory file system, which holds
// the preloaded stages, pictures and sounds and is reached by the POSIX calls
// (posix/host_files.cpp); a replaced file (the settings file) is also kept in the page's
// localStorage, so that a reload finds it again.
#include <emscripten.h>

#include <cstring>

#include "platform/posix/host_files.h"
#include "platform/web/host.h"

namespace {

// The one file the game writes, found again at the next start.
constexpr const char* kStoredFiles[] = {"TOVA.INI"};

// localStorage keeps text: each byte becomes one character (0..255), so any bytes come back as
// they went. False when the storage refuses (full, or turned off for the page).
// clang-format off
EM_JS(int, StoreFileText, (const char* key, const char* bytes, int size), {
  try {
    let text = "";
    for (let i = 0; i < size; i++) text += String.fromCharCode(HEAPU8[bytes + i]);
    window.localStorage.setItem("quolva:" + UTF8ToString(key), text);
    return 1;
  } catch (error) {
    return 0;
  }
});

// The stored text's bytes into out (at most capacity); -1 when nothing is stored or a character
// is not a byte (the text was not put there by this page).
EM_JS(int, LoadFileText, (const char* key, char* out, int capacity), {
  let text = null;
  try {
    text = window.localStorage.getItem("quolva:" + UTF8ToString(key));
  } catch (error) {
    return -1;
  }
  if (text === null || text.length > capacity) return -1;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code > 255) return -1;
    HEAPU8[out + i] = code;
  }
  return text.length;
});
// clang-format on

// The key a file is stored under: its name without folders (the game's files sit in the folder
// it runs in, and the settings path it builds is absolute).
const char* BaseName(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash != nullptr ? slash + 1 : name;
}

}  // namespace

// The page's storage is what outlives the page, so a refusal there fails the replace.
bool ReplaceGameFile(const char* name, std::string_view bytes) {
  if (name == nullptr) return false;
  if (StoreFileText(BaseName(name), bytes.data(), static_cast<int>(bytes.size())) == 0) {
    return false;
  }
  return ReplaceFileOnDisk(name, bytes);
}

void RestoreStoredGameFiles() {
  // A settings file is a few lines; anything longer was not written by the game.
  static char text[4096];
  for (const char* name : kStoredFiles) {
    const int size = LoadFileText(name, text, static_cast<int>(sizeof text));
    if (size >= 0) ReplaceFileOnDisk(name, std::string_view(text, static_cast<std::size_t>(size)));
  }
}
