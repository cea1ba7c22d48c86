// settings_file.cpp -- the private-profile text rules and the crash-safe file update.
#include "net/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/host_files.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One line of the text: its content without the newline, and where the next line starts.
struct Line {
  std::size_t begin;
  std::size_t end;   // the newline (or the end of the text)
  std::size_t next;  // just past the newline
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      lines.push_back({pos, text.size(), text.size()});
      break;
    }
    lines.push_back({pos, nl, nl + 1});
    pos = nl + 1;
  }
  return lines;
}

// "[name]" gives name; anything else is not a section header.
bool SectionName(std::string_view line, std::string_view* name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  std::size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  *name = Trim(line.substr(1, close - 1));
  return true;
}

// "key = value" gives key and value; a line without '=' holds no key.
bool KeyAndValue(std::string_view line, std::string_view* key, std::string_view* value) {
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  *key = Trim(line.substr(0, eq));
  *value = Trim(line.substr(eq + 1));
  return true;
}

// Where key sits in section: the index of its line, and the line after the section's last
// non-empty line (where a missing key goes). found_section/found_key say what exists.
struct Place {
  bool foundSection = false;
  bool foundKey = false;
  std::size_t keyLine = 0;
  std::size_t insertLine = 0;
};

Place FindKey(std::string_view text, const std::vector<Line>& lines, std::string_view section,
              std::string_view key) {
  Place place;
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
    std::string_view name;
    if (SectionName(line, &name)) {
      if (inSection) break;  // the first matching section is the one that counts
      if (SameName(name, section)) {
        inSection = true;
        place.foundSection = true;
        place.insertLine = i + 1;
      }
      continue;
    }
    if (!inSection) continue;
    std::string_view k, v;
    if (KeyAndValue(line, &k, &v) && SameName(k, key)) {
      place.foundKey = true;
      place.keyLine = i;
      return place;
    }
    if (!Trim(line).empty()) place.insertLine = i + 1;
  }
  return place;
}

bool ReadWholeFile(const char* path, std::string* text, bool* missing) {
  *missing = false;
  text->clear();
  std::FILE* file = OpenGameFile(path);
  if (file == nullptr) {
    *missing = (errno == ENOENT);
    return false;
  }
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text->append(chunk, got);
  bool ok = !std::ferror(file);
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

}  // namespace

std::uint32_t ReadProfileNumber(std::string_view text, std::string_view section,
                                std::string_view key) {
  std::vector<Line> lines = SplitLines(text);
  Place place = FindKey(text, lines, section, key);
  if (!place.foundKey) return 0;
  const Line& line = lines[place.keyLine];
  std::string_view k, value;
  KeyAndValue(text.substr(line.begin, line.end - line.begin), &k, &value);
  std::uint32_t number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') break;
    number = number * 10u + static_cast<std::uint32_t>(c - '0');
  }
  return number;
}

std::string WriteProfileValue(std::string_view text, std::string_view section,
                              std::string_view key, std::string_view value) {
  std::vector<Line> lines = SplitLines(text);
  Place place = FindKey(text, lines, section, key);
  std::string entry;
  entry.append(key).append("=").append(value);

  std::string out;
  out.reserve(text.size() + entry.size() + section.size() + 8);
  if (place.foundKey) {
    const Line& line = lines[place.keyLine];
    // A line ending in "\r\n" keeps its '\r'.
    bool carriageReturn = line.end > line.begin && text[line.end - 1] == '\r';
    out.append(text.substr(0, line.begin)).append(entry);
    if (carriageReturn) out.push_back('\r');
    out.append(text.substr(line.end));
    return out;
  }
  if (place.foundSection) {
    std::size_t at = place.insertLine < lines.size() ? lines[place.insertLine].begin : text.size();
    out.append(text.substr(0, at));
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
    out.append(entry).push_back('\n');
    out.append(text.substr(at));
    return out;
  }
  out.append(text);
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
  out.append("[").append(section).append("]\n").append(entry).push_back('\n');
  return out;
}

std::uint32_t ReadProfileNumberFromFile(const char* path, std::string_view section,
                                        std::string_view key) {
  std::string text;
  bool missing = false;
  if (!ReadWholeFile(path, &text, &missing)) return 0;
  return ReadProfileNumber(text, section, key);
}

bool WriteProfileValueToFile(const char* path, std::string_view section, std::string_view key,
                             std::string_view value) {
  std::string text;
  bool missing = false;
  // A file that exists but cannot be read is left alone: rewriting it would lose its other lines.
  if (!ReadWholeFile(path, &text, &missing) && !missing) return false;
  return ReplaceGameFile(path, WriteProfileValue(text, section, key, value));
}
