// win32/utf16.cpp -- UTF-8 <-> UTF-16 through the system's converter, refusing what is not valid.
#include "platform/win32/utf16.h"

#include <windows.h>

#include <climits>

bool WidenUtf8(const char* text, wchar_t* out, std::size_t count) {
  if (out == nullptr || count == 0) return false;
  out[0] = L'\0';
  // The converter takes its size as an int, and a larger count would turn negative in the cast
  // below.
  if (text == nullptr || count > static_cast<std::size_t>(INT_MAX)) return false;
  const int written = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out,
                                          static_cast<int>(count));
  // A buffer that is too small can be left partly filled, so the NUL is put back to keep out empty
  // on failure.
  if (written <= 0) {
    out[0] = L'\0';
    return false;
  }
  return true;
}

std::wstring WidenUtf8(const char* text) {
  if (text == nullptr) return {};
  // Without a buffer the converter only counts, NUL included: "abc" gives 4, and the string is cut
  // to 3 at the end.
  const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), needed) != needed) {
    return {};
  }
  wide.resize(static_cast<std::size_t>(needed - 1));  // the converter counted the NUL
  return wide;
}

bool NarrowToUtf8(const wchar_t* text, char* out, std::size_t size) {
  if (out == nullptr || size == 0) return false;
  out[0] = '\0';
  if (text == nullptr || size > static_cast<std::size_t>(INT_MAX)) return false;
  // The flag refuses a lone surrogate, which a Windows file name can hold, where the converter
  // would otherwise put a replacement character.
  const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, out,
                                          static_cast<int>(size), nullptr, nullptr);
  if (written <= 0) {
    out[0] = '\0';
    return false;
  }
  return true;
}
