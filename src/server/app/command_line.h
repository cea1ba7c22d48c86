// command_line.h -- a small table-driven command line: commands, their options, parsing and help.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// One "--name VALUE" option of a command. apply stores the value into the command's settings,
// or returns false with *why set (e.g. "must be 1..14"); the table drives both parsing and help.
template <typename Settings>
struct CommandOption {
  const char* name;       // "--listen"
  const char* valueName;  // "HOST:PORT"
  std::string help;       // one line, defaults included
  bool (*apply)(const char* value, Settings* settings, std::string* why);
};

// One sub-command: its name, one line saying what it does, its options and what runs it.
template <typename Settings>
struct Command {
  const char* name;
  const char* summary;
  std::vector<CommandOption<Settings>> options;
  int (*run)(const Settings& settings);
};

// What came of reading the words after the command name.
enum class CommandLineOutcome { kRun, kHelp, kUsageError };

// Reads "--name VALUE" pairs (and "--help"/"-h") from args[first..count). On a usage error the
// reason goes to *why.
template <typename Settings>
CommandLineOutcome ParseCommandOptions(const Command<Settings>& command, int count, char** args, int first,
                                 Settings* settings, std::string* why) {
  for (int i = first; i < count; ++i) {
    const std::string word = args[i];
    if (word == "--help" || word == "-h") return CommandLineOutcome::kHelp;
    const CommandOption<Settings>* option = nullptr;
    for (const CommandOption<Settings>& candidate : command.options) {
      if (word == candidate.name) option = &candidate;
    }
    if (option == nullptr) {
      *why = "unknown option " + word;
      return CommandLineOutcome::kUsageError;
    }
    if (i + 1 >= count) {
      *why = word + " needs a value (" + option->valueName + ")";
      return CommandLineOutcome::kUsageError;
    }
    std::string reason;
    if (!option->apply(args[++i], settings, &reason)) {
      *why = word + " " + reason;
      return CommandLineOutcome::kUsageError;
    }
  }
  return CommandLineOutcome::kRun;
}

// "usage: PROGRAM COMMAND [--opt VALUE]..." (wrapped before 80 columns), the summary, then one
// line per option with the helps lined up after the longest "--opt VALUE".
template <typename Settings>
void PrintCommandHelp(std::FILE* out, const char* program, const Command<Settings>& command) {
  const std::string lead = std::string("usage: ") + program + " " + command.name;
  std::string line = lead;
  std::size_t width = 10;  // "-h, --help"
  for (const CommandOption<Settings>& option : command.options) {
    const std::string item = std::string(" [") + option.name + " " + option.valueName + "]";
    if (line.size() + item.size() > 79) {
      std::fprintf(out, "%s\n", line.c_str());
      line = std::string(lead.size(), ' ');
    }
    line += item;
    width = std::max(width, std::string(option.name).size() + 1 + std::string(option.valueName).size());
  }
  std::fprintf(out, "%s\n%s\n\noptions:\n", line.c_str(), command.summary);
  const int column = static_cast<int>(width);
  for (const CommandOption<Settings>& option : command.options) {
    const std::string left = std::string(option.name) + " " + option.valueName;
    std::fprintf(out, "  %-*s  %s\n", column, left.c_str(), option.help.c_str());
  }
  std::fprintf(out, "  %-*s  %s\n", column, "-h, --help", "show this help and exit");
}
