#include "cli/command_line.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>

#include "archive/method_support.h"

namespace kolvane::cli {

namespace {

// Options each command accepts, beyond the common ones.
struct CommandRule {
  const char* name;
  // Operands are counted without the command word: create and add need 2, the archive and at least
  // one PATH, so the code that runs them can read operands[0] unchecked.
  size_t minOperands;
  size_t maxOperands;  // SIZE_MAX: no limit
  // Long names without the dashes. They must match the names in kOptions and ApplyOption letter
  // for letter, as the three are tied together by string comparison only.
  std::set<std::string> options;
};

// The first set is taken by value, so the copy is extended and the shared constants stay as they
// are. Names present in both sets are kept once.
std::set<std::string> Joined(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

const std::set<std::string> kPasswordOptions = {"password", "password-file"};
const std::set<std::string> kPatternOptions = {"exclude", "ignore-case", "wildcard-stops-at-slash"};
const std::set<std::string> kAddOptions = {
    "level",   "method",  "base",    "no-paths", "no-recurse", "recurse", "entry-comment", "password",
    "password-file", "encryption", "exclude", "include", "update", "freshen", "no-folder-entries",
    "symlinks", "threads"};

// A new archive has no entries to update or freshen.
std::set<std::string> CreateOptions() {
  std::set<std::string> options = Joined({"comment"}, kAddOptions);
  options.erase("update");
  options.erase("freshen");
  return options;
}

const std::vector<CommandRule>& Rules() {
  static const std::vector<CommandRule> rules = {
      {"list", 1, SIZE_MAX, Joined({"json"}, kPatternOptions)},
      {"create", 2, SIZE_MAX, CreateOptions()},
      {"add", 2, SIZE_MAX, Joined({"grow"}, kAddOptions)},
      {"extract", 1, SIZE_MAX,
       Joined(Joined({"destination", "no-paths", "unsafe-links", "overwrite", "never-overwrite",
                      "json", "threads"},
                     kPasswordOptions),
              kPatternOptions)},
      {"test", 1, SIZE_MAX,
       Joined(Joined({"json", "threads"}, kPasswordOptions), kPatternOptions)},
      {"remove", 2, SIZE_MAX, kPatternOptions},
      {"cat", 2, 2, Joined(kPasswordOptions, kPatternOptions)},
      {"sfx", 2, 2, {}},
      {"about", 0, 0, {}},
  };
  return rules;
}

const CommandRule* FindRule(const std::string& command) {
  for (const CommandRule& rule : Rules())
    if (command == rule.name) return &rule;
  return nullptr;
}

struct OptionSpelling {
  const char* shortName;  // nullptr: none
  const char* longName;
  bool takesValue;
};

// -C is the base folder on create and add (as tar's -C) and case-insensitive patterns on the
// reading commands (as unzip's -C): the spelling that applies to the command is taken.
const OptionSpelling kOptions[] = {
    {"-l", "level", true},
    {"-Z", "method", true},
    {"-T", "threads", true},
    {"-g", "grow", false},
    {"-C", "base", true},
    {"-d", "destination", true},
    {"-j", "no-paths", false},
    {nullptr, "no-recurse", false},
    {"-r", "recurse", false},
    {"-D", "no-folder-entries", false},
    {"-u", "update", false},
    {"-f", "freshen", false},
    {"-z", "comment", true},
    {nullptr, "entry-comment", true},
    {"-p", "password", false},
    {nullptr, "password-file", true},
    {nullptr, "encryption", true},
    {"-x", "exclude", true},
    {"-i", "include", true},
    {"-C", "ignore-case", false},
    {"-W", "wildcard-stops-at-slash", false},
    {"-o", "overwrite", false},
    {"-n", "never-overwrite", false},
    {nullptr, "json", false},
    {"-q", "quiet", false},
    {nullptr, "progress", false},
    {nullptr, "no-progress", false},
    {"-h", "help", false},
    {nullptr, "version", false},
    {"-y", "symlinks", false},
    {nullptr, "unsafe-links", false},
};

// These are accepted with each command, so they are not listed in the rules; the check after
// parsing skips them too.
bool IsCommonOption(const std::string& name) {
  return name == "quiet" || name == "progress" || name == "no-progress" || name == "help" ||
         name == "version";
}

bool Applies(const OptionSpelling& option, const CommandRule* rule) {
  // Without a known command each option applies, so the first row of a spelling wins: -C is then
  // the base folder.
  return rule == nullptr || IsCommonOption(option.longName) || rule->options.count(option.longName);
}

// The option spelled `spelling` ("-x" or "--exclude"), preferring the one that applies to the
// command when a short spelling has two meanings.
const OptionSpelling* FindOption(const std::string& spelling, const CommandRule* rule) {
  // Holds the first row that matches but does not apply. Returning it instead of nullptr lets
  // "list -l 5" end in "option --level does not apply to list" rather than in "unknown option".
  const OptionSpelling* found = nullptr;
  for (const OptionSpelling& option : kOptions) {
    bool matches = (option.shortName && spelling == option.shortName) ||
                   spelling == std::string("--") + option.longName;
    if (!matches) continue;
    if (Applies(option, rule)) return &option;
    if (!found) found = &option;
  }
  return found;
}

// `text` as a whole decimal number from `lowest` to `highest`; nothing otherwise.
std::optional<int> ParseNumber(const std::string& text, long lowest, long highest) {
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  // The empty text needs its own test: strtol returns 0 for it with the end at the terminator,
  // which would pass as level 0. Text such as "5x" stops before the terminator, and a number too
  // large for long comes back as the type's limit, outside the ranges used here.
  if (text.empty() || *end != '\0' || parsed < lowest || parsed > highest) return std::nullopt;
  return static_cast<int>(parsed);
}

bool ApplyOption(const std::string& name, const std::string& value, CommandLine& line,
                 std::string& error) {
  if (name == "threads") {
    line.threads = ParseNumber(value, 1, 256);
    if (!line.threads) {
      error = "the number of threads must be a number from 1 to 256";
      return false;
    }
  } else if (name == "level") {
    line.level = ParseNumber(value, 0, 9);
    if (!line.level) {
      error = "the level must be a number from 0 to 9";
      return false;
    }
  } else if (name == "method") {
    uint32_t method = 0;
    const bool offered = value == "store" || value == "deflate" || value == "bzip2" ||
                         value == "lzma" || value == "xz" || value == "zstd";
    if (!offered || !CompressionMethodByName(value, &method)) {
      error = "the method must be store, deflate, bzip2, lzma, xz or zstd";
      return false;
    }
    error = WriteMethodRefusal(method);
    if (!error.empty()) return false;
    line.method = method;
  } else if (name == "base") {
    line.baseFolder = value;
  } else if (name == "destination") {
    line.destination = value;
  } else if (name == "no-paths") {
    line.noPaths = true;
  } else if (name == "no-recurse") {
    line.noRecurse = true;
  } else if (name == "recurse") {
    line.noRecurse = false;  // the default; accepted as zip users type it
  } else if (name == "grow") {
    line.grow = true;
  } else if (name == "symlinks") {
    line.storeLinks = true;
  } else if (name == "unsafe-links") {
    line.unsafeLinks = true;
  } else if (name == "no-folder-entries") {
    line.noFolderEntries = true;
  } else if (name == "update") {
    line.update = true;
  } else if (name == "freshen") {
    line.freshen = true;
  } else if (name == "comment") {
    line.archiveComment = value;
  } else if (name == "entry-comment") {
    line.entryComment = value;
  } else if (name == "password") {
    line.askPassword = true;
  } else if (name == "password-file") {
    line.passwordFile = value;
  } else if (name == "encryption") {
    const char* const names[] = {"zipcrypto", "aes128", "aes192", "aes256"};
    line.encryption.reset();
    for (int method = 0; method < 4; ++method)
      if (value == names[method]) line.encryption = method;
    if (!line.encryption) {
      error = "the encryption must be zipcrypto, aes128, aes192 or aes256";
      return false;
    }
  } else if (name == "exclude") {
    line.excludes.push_back(value);
  } else if (name == "include") {
    line.includes.push_back(value);
  } else if (name == "ignore-case") {
    line.ignoreCase = true;
  } else if (name == "wildcard-stops-at-slash") {
    line.slashStopsWildcard = true;
  } else if (name == "overwrite") {
    line.overwrite = Overwrite::Always;
  } else if (name == "never-overwrite") {
    line.overwrite = Overwrite::Never;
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

bool IsDigitOption(const std::string& argument) {
  return argument.size() == 2 && argument[0] == '-' && argument[1] >= '0' && argument[1] <= '9';
}

// The options one argument spells, each with its value: "--name=value", "--name", "-x",
// "-0".."-9", a bundle of flags ("-qr"), or a short option with its value attached ("-x*.o");
// an option that takes a value and has none attached takes the next argument.
struct Parser {
  // The parser owns nothing: its references point at the caller's arguments and at locals of
  // ParseCommandLine, and must not outlive that call.
  const std::vector<std::string>& arguments;
  const CommandRule* rule;
  CommandLine& line;
  std::string& error;
  // Long names of the accepted options in the order given, repeats included, for the check against
  // the command's rule.
  std::vector<std::string>& given;

  bool Take(const OptionSpelling& option, const std::string& value) {
    if (!ApplyOption(option.longName, value, line, error)) return false;
    given.push_back(option.longName);
    return true;
  }

  bool ValueFromNext(size_t& i, const std::string& spelled, std::string* value) {
    // Moving the caller's index past the value keeps the main loop from reading it again as an
    // operand or option. The value is taken whatever it looks like, so one that begins with a dash
    // is accepted.
    if (i + 1 >= arguments.size()) {
      error = "option " + spelled + " needs a value";
      return false;
    }
    *value = arguments[++i];
    return true;
  }

  bool Long(size_t& i, std::string argument) {
    std::string value;
    bool hasInlineValue = false;
    size_t equals = argument.find('=');
    // The first equals sign splits the argument: "--exclude=a=b" gives the value "a=b". The flag
    // is kept apart from the value because "--base=" has an empty value of its own and must not
    // take the next argument.
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
      argument = argument.substr(0, equals);
      hasInlineValue = true;
    }
    const OptionSpelling* option = FindOption(argument, rule);
    if (!option) {
      error = "unknown option " + argument;
      return false;
    }
    if (option->takesValue && !hasInlineValue && !ValueFromNext(i, argument, &value)) return false;
    if (!option->takesValue && hasInlineValue) {
      error = "option " + argument + " takes no value";
      return false;
    }
    return Take(*option, value);
  }

  bool Short(size_t& i, const std::string& argument) {
    // A digit has no row in kOptions, so the level is set directly and noted by hand, as Take
    // would do. Without the note, "list -5" would pass the later check.
    if (IsDigitOption(argument)) return ApplyOption("level", argument.substr(1), line, error) &&
                                        (given.push_back("level"), true);
    // Goes through the bundle letter by letter until an option takes a value. "-9qx*.o" sets level
    // 9, then quiet, then excludes "*.o"; "-qx" followed by "*.o" excludes the same pattern.
    for (size_t at = 1; at < argument.size(); ++at) {
      std::string spelled = std::string("-") + argument[at];
      if (IsDigitOption(spelled)) {
        if (!ApplyOption("level", spelled.substr(1), line, error)) return false;
        given.push_back("level");
        continue;
      }
      const OptionSpelling* option = FindOption(spelled, rule);
      if (!option) {
        // A lone option is reported as typed; within a bundle the message names both, as in "-k in
        // -qk".
        error = "unknown option " + (argument.size() == 2 ? argument : spelled + " in " + argument);
        return false;
      }
      if (!option->takesValue) {
        if (!Take(*option, "")) return false;
        continue;
      }
      // The rest of the argument is the value, or else the next argument.
      std::string value = argument.substr(at + 1);
      if (value.empty() && !ValueFromNext(i, spelled, &value)) return false;
      // The value used up the rest of the argument, so no letters are left to read.
      return Take(*option, value);
    }
    return true;
  }
};

}  // namespace

ParseOutcome ParseCommandLine(const std::vector<std::string>& arguments) {
  ParseOutcome outcome;
  CommandLine& line = outcome.line;
  // The command decides what a short option means; it is the first argument that names one.
  const CommandRule* rule = nullptr;
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if ((rule = FindRule(argument)) != nullptr) break;
  }

  std::vector<std::string> givenOptions;
  Parser parser{arguments, rule, line, outcome.error, givenOptions};
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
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
    bool parsed = argument.rfind("--", 0) == 0 ? parser.Long(i, argument) : parser.Short(i, argument);
    if (!parsed) return outcome;
  }

  if (line.version || (line.help && line.command.empty())) {
    outcome.ok = true;
    return outcome;
  }
  if (line.command.empty()) {
    outcome.error = "no command given";
    return outcome;
  }
  if (!rule || line.command != rule->name) {
    outcome.error = "unknown command " + line.command;
    return outcome;
  }
  if (line.help) {
    outcome.ok = true;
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
  // An encryption without a password would leave the entries readable by anyone.
  if (line.encryption && !line.askPassword && line.passwordFile.empty()) {
    outcome.error = "--encryption needs a password: give --password or --password-file";
    return outcome;
  }
  if (line.update && line.freshen) {
    outcome.error = "give either --update or --freshen";
    return outcome;
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace kolvane::cli
