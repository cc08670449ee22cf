#include "cli/command_line.h"

#include <cstdlib>
#include <set>

namespace kolvane::cli {

namespace {

// Options each command accepts, beyond the common ones.
struct CommandRule {
  const char* name;
  size_t minOperands;
  size_t maxOperands;  // SIZE_MAX: no limit
  std::set<std::string> options;
};

const std::set<std::string> kAddOptions = {"level",         "base",     "no-paths",
                                           "no-recurse",    "symlinks", "entry-comment",
                                           "password",      "password-file"};

const std::vector<CommandRule>& Rules() {
  static const std::vector<CommandRule> rules = {
      {"list", 1, 1, {"json"}},
      {"create", 2, SIZE_MAX, [] { auto o = kAddOptions; o.insert("comment"); return o; }()},
      {"add", 2, SIZE_MAX, kAddOptions},
      {"extract", 1, SIZE_MAX,
       {"destination", "no-paths", "unsafe-links", "password", "password-file"}},
      {"test", 1, SIZE_MAX, {"password", "password-file"}},
      {"remove", 2, SIZE_MAX, {}},
      {"cat", 2, 2, {"password", "password-file"}},
      {"sfx", 2, 2, {}},
      {"about", 0, 0, {}},
  };
  return rules;
}

struct OptionSpelling {
  const char* shortName;  // nullptr: none
  const char* longName;
  bool takesValue;
};

const OptionSpelling kOptions[] = {
    {"-l", "level", true},        {"-C", "base", true},
    {"-d", "destination", true},  {nullptr, "no-paths", false},
    {nullptr, "no-recurse", false}, {"-z", "comment", true},
    {nullptr, "entry-comment", true}, {"-p", "password", false},
    {nullptr, "password-file", true}, {nullptr, "json", false},
    {"-q", "quiet", false},       {nullptr, "progress", false},
    {nullptr, "no-progress", false}, {"-h", "help", false},
    {nullptr, "version", false},  {"-y", "symlinks", false},
    {nullptr, "unsafe-links", false},
};

const OptionSpelling* FindOption(const std::string& spelling) {
  for (const OptionSpelling& option : kOptions) {
    if (option.shortName && spelling == option.shortName) return &option;
    if (spelling == std::string("--") + option.longName) return &option;
  }
  return nullptr;
}

bool IsCommonOption(const std::string& name) {
  return name == "quiet" || name == "progress" || name == "no-progress" || name == "help" ||
         name == "version";
}

bool ApplyOption(const std::string& name, const std::string& value, CommandLine& line,
                 std::string& error) {
  if (name == "level") {
    char* end = nullptr;
    long level = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || level < 0 || level > 9) {
      error = "the level must be a number from 0 to 9";
      return false;
    }
    line.level = static_cast<int>(level);
  } else if (name == "base") {
    line.baseFolder = value;
  } else if (name == "destination") {
    line.destination = value;
  } else if (name == "no-paths") {
    line.noPaths = true;
  } else if (name == "no-recurse") {
    line.noRecurse = true;
  } else if (name == "symlinks") {
    line.storeLinks = true;
  } else if (name == "unsafe-links") {
    line.unsafeLinks = true;
  } else if (name == "comment") {
    line.archiveComment = value;
  } else if (name == "entry-comment") {
    line.entryComment = value;
  } else if (name == "password") {
    line.askPassword = true;
  } else if (name == "password-file") {
    line.passwordFile = value;
  } else if (name == "json") {
    line.json = true;
  } else if (name == "quiet") {
    line.quiet = true;
  } else if (name == "progress") {
    line.progress = true;
  } else if (name == "no-progress") {
    line.progress = false;
  } else if (name == "help") {
    line.help = true;
  } else if (name == "version") {
    line.version = true;
  }
  return true;
}

}  // namespace

ParseOutcome ParseCommandLine(const std::vector<std::string>& arguments) {
  ParseOutcome outcome;
  CommandLine& line = outcome.line;
  std::vector<std::string> givenOptions;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    if (!isOption) {
      if (line.command.empty())
        line.command = argument;
      else
        line.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasInlineValue = false;
    size_t equals = argument.find('=');
    if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = argument.substr(equals + 1);
      argument = argument.substr(0, equals);
      hasInlineValue = true;
    }
    const OptionSpelling* option = FindOption(argument);
    if (!option) {
      outcome.error = "unknown option " + argument;
      return outcome;
    }
    if (option->takesValue && !hasInlineValue) {
      if (i + 1 >= arguments.size()) {
        outcome.error = "option " + argument + " needs a value";
        return outcome;
      }
      value = arguments[++i];
    } else if (!option->takesValue && hasInlineValue) {
      outcome.error = "option " + argument + " takes no value";
      return outcome;
    }
    if (!ApplyOption(option->longName, value, line, outcome.error)) return outcome;
    givenOptions.push_back(option->longName);
  }

  if (line.help || line.version) {
    outcome.ok = true;
    return outcome;
  }
  if (line.command.empty()) {
    outcome.error = "no command given";
    return outcome;
  }
  const CommandRule* rule = nullptr;
  for (const CommandRule& candidate : Rules())
    if (line.command == candidate.name) rule = &candidate;
  if (!rule) {
    outcome.error = "unknown command " + line.command;
    return outcome;
  }
  for (const std::string& name : givenOptions) {
    if (!IsCommonOption(name) && !rule->options.count(name)) {
      outcome.error = "option --" + name + " does not apply to " + line.command;
      return outcome;
    }
  }
  if (line.operands.size() < rule->minOperands || line.operands.size() > rule->maxOperands) {
    outcome.error = "wrong number of arguments for " + line.command;
    return outcome;
  }
  if (line.askPassword && !line.passwordFile.empty()) {
    outcome.error = "give either --password or --password-file";
    return outcome;
  }
  outcome.ok = true;
  return outcome;
}

const char* UsageText() {
  return R"(usage: kolvane COMMAND ARGUMENTS [options]

commands:
  list    ARCHIVE [--json]               list the entries
  create  ARCHIVE PATH... [options]      new archive from files, folders and patterns
  add     ARCHIVE PATH... [options]      add to an existing archive
  extract ARCHIVE [PATTERN...] [-d DIR] [--no-paths] [--unsafe-links] [password options]
  test    ARCHIVE [PATTERN...] [password options]
  remove  ARCHIVE NAME...                remove entries
  cat     ARCHIVE NAME [password options]  entry data to standard output
  sfx     OUTPUT ARCHIVE                 make a self-extracting program
  about                                  show the component's About box

options for create and add:
  -l, --level N          deflate level 0-9 (default 6)
  -C, --base DIR         take relative paths from DIR and store names relative to it
      --no-paths         store bare file names
      --no-recurse       do not descend into subfolders
  -y, --symlinks         store symbolic links as links instead of the files they name
  -z, --comment TEXT     archive comment (create only)
      --entry-comment TEXT  comment of every added entry

options for extract:
      --unsafe-links     also make links whose target is absolute or leads outside the
                         destination (refused by default)

password options:
  -p, --password         ask for the password on the terminal, without echo
      --password-file FILE  take the password from the first line of FILE

common options:
  -q, --quiet            print nothing but errors
      --progress         show progress bars on standard error
      --no-progress      never show progress bars
  -h, --help             show this text
      --version          show the version

Exit status: 0 success, 1 an operation failed, 2 usage error.
)";
}

}  // namespace kolvane::cli
