// win32/utf16.h -- the game's UTF-8 texts and names widened to the UTF-16 Windows takes, and back.
#pragma once

#include <cstddef>
#include <string>

// Every call that hands Windows a name or a text: text as UTF-16 into out (count wide characters,
// its NUL included). False, with out empty, when text is not UTF-8 or does not fit.
bool WidenUtf8(const char* text, wchar_t* out, std::size_t count);

// The same for texts of any length (message boxes, file names); empty when text is not UTF-8.
std::wstring WidenUtf8(const char* text);

// A name Windows gave (the current directory) as UTF-8 into out (size bytes, its NUL included);
// false, with out empty, when it does not fit.
bool NarrowToUtf8(const wchar_t* text, char* out, std::size_t size);
