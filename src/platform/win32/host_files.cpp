// win32/host_files.cpp -- game files on Windows: UTF-8 names widened to UTF-16 (_wfopen), the
// replace as a new file flushed to disk and moved over the old one (MoveFileExW), and the
// player's folder beside the exe or under %LOCALAPPDATA%.
#include "platform/host_files.h"

#include <windows.h>
#include <shlobj.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/win32/game_folders.h"
#include "platform/win32/utf16.h"

namespace {

// Windows' own limit for a path without the \\?\ prefix; every game name is far shorter.
constexpr std::size_t kPathChars = MAX_PATH;

// Set when the player's folder is not the exe's: where the game's own files are read from.
wchar_t g_dataFolder[kPathChars] = L"";
char g_playerFolderUtf8[kPathChars * 3] = "";

// The name as Windows takes it: UTF-16 with backslashes. False when it is not UTF-8 or too long.
bool ToWindowsName(const char* name, wchar_t* out, std::size_t count) {
  if (!WidenUtf8(name, out, count)) return false;
  for (wchar_t* c = out; *c != L'\0'; ++c) {
    if (*c == L'/') *c = L'\\';
  }
  return true;
}

bool IsAbsolute(const wchar_t* name) {
  return name[0] == L'\\' || (name[0] != L'\0' && name[1] == L':');
}

// The part of name below the current directory: name itself when relative, what follows the
// current directory when name lies inside it, else null.
const wchar_t* BelowCurrentDirectory(const wchar_t* name) {
  if (!IsAbsolute(name)) return name;
  wchar_t current[kPathChars];
  const DWORD length = GetCurrentDirectoryW(kPathChars, current);
  if (length == 0 || length >= kPathChars) return nullptr;
  if (_wcsnicmp(name, current, length) != 0 || name[length] != L'\\') return nullptr;
  return name + length + 1;
}

bool FolderTakesWrites(const wchar_t* folder) {
  wchar_t probe[kPathChars];
  if (std::swprintf(probe, kPathChars, L"%ls\\.quolva-write-check-%lu", folder,
                    static_cast<unsigned long>(GetCurrentProcessId())) < 0) {
    return false;
  }
  HANDLE file = CreateFileW(probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool ExeFolder(wchar_t* out, std::size_t count) {
  const DWORD length = GetModuleFileNameW(nullptr, out, static_cast<DWORD>(count));
  if (length == 0 || length >= count) return false;
  wchar_t* slash = std::wcsrchr(out, L'\\');
  if (slash == nullptr) return false;
  *slash = L'\0';
  return true;
}

bool WriteWhole(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x10000000u ? 0x10000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

PlayerFolder ChooseGameFolders() {
  wchar_t exeFolder[kPathChars];
  PlayerFolder chosen = PlayerFolder::Unchanged;
  if (ExeFolder(exeFolder, kPathChars)) {
    if (FolderTakesWrites(exeFolder) && SetCurrentDirectoryW(exeFolder)) {
      chosen = PlayerFolder::BesideExe;
    } else {
      wchar_t* localAppData = nullptr;
      if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr,
                                         &localAppData))) {
        wchar_t folder[kPathChars];
        const int length = std::swprintf(folder, kPathChars, L"%ls\\Quolva", localAppData);
        if (length > 0 && (CreateDirectoryW(folder, nullptr) ||
                           GetLastError() == ERROR_ALREADY_EXISTS) &&
            SetCurrentDirectoryW(folder)) {
          std::wcscpy(g_dataFolder, exeFolder);
          chosen = PlayerFolder::LocalAppData;
        }
      }
      CoTaskMemFree(localAppData);
    }
  }
  if (!ReadCurrentDirectory(g_playerFolderUtf8, sizeof g_playerFolderUtf8)) {
    g_playerFolderUtf8[0] = '\0';
  }
  return chosen;
}

const char* PlayerFolderName() { return g_playerFolderUtf8; }

std::FILE* OpenGameFile(const char* name) {
  wchar_t wide[kPathChars];
  if (name == nullptr || !ToWindowsName(name, wide, kPathChars)) {
    errno = name == nullptr ? EINVAL : ENOENT;
    return nullptr;
  }
  // "N": no file of the game's is inherited by a program it might start.
  std::FILE* file = _wfopen(wide, L"rbN");
  if (file != nullptr || errno != ENOENT || g_dataFolder[0] == L'\0') return file;
  const wchar_t* below = BelowCurrentDirectory(wide);
  if (below == nullptr) return nullptr;
  wchar_t inData[kPathChars];
  if (std::swprintf(inData, kPathChars, L"%ls\\%ls", g_dataFolder, below) < 0) {
    errno = ENOENT;
    return nullptr;
  }
  return _wfopen(inData, L"rbN");
}

std::int64_t ReadGameFileSize(std::FILE* file) {
  struct _stat64 info {};
  if (file == nullptr || _fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFREG) == 0) {
    return -1;
  }
  return static_cast<std::int64_t>(info.st_size);
}

bool ReplaceGameFile(const char* name, std::string_view bytes) {
  wchar_t target[kPathChars];
  if (name == nullptr || !ToWindowsName(name, target, kPathChars)) return false;
  // A name of its own in the same folder, so the move is a rename on one volume.
  wchar_t temp[kPathChars];
  if (std::swprintf(temp, kPathChars, L"%ls.%lu.new", target,
                    static_cast<unsigned long>(GetCurrentProcessId())) < 0) {
    return false;
  }
  // The old file's attributes (hidden, say) carry over; its access rules come with the folder.
  DWORD attributes = GetFileAttributesW(target);
  if (attributes == INVALID_FILE_ATTRIBUTES) attributes = FILE_ATTRIBUTE_NORMAL;
  attributes &= FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteWhole(file, bytes) && FlushFileBuffers(file);
  if (!CloseHandle(file)) ok = false;
  if (ok) {
    ok = MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!ok) DeleteFileW(temp);
  return ok;
}

bool ReadCurrentDirectory(char* out, std::size_t size) {
  if (out == nullptr || size == 0) return false;
  wchar_t wide[kPathChars];
  const DWORD length = GetCurrentDirectoryW(kPathChars, wide);
  if (length == 0 || length >= kPathChars) {
    out[0] = '\0';
    return false;
  }
  // Callers join names with '/'; Windows takes either separator, so the folder keeps its own.
  return NarrowToUtf8(wide, out, size);
}
