// The kolvane command line: commands, operands and options, parsed into one value.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kolvane::cli {

struct CommandLine {
  std::string command;                // list, create, add, extract, test, remove, cat, sfx, about
  std::vector<std::string> operands;  // archive first (output first for sfx), then the rest
  bool json = false;
  bool quiet = false;
  std::optional<bool> progress;  // unset: on when standard error is a terminal
  std::optional<int> level;
  std::string baseFolder;        // -C
  std::string destination;       // -d
  bool noPaths = false;
  bool noRecurse = false;
  bool storeLinks = false;   // -y
  bool unsafeLinks = false;  // --unsafe-links
  std::optional<std::string> archiveComment;
  std::string entryComment;
  bool askPassword = false;
  std::string passwordFile;
  bool help = false;
  bool version = false;
};

struct ParseOutcome {
  bool ok = false;
  std::string error;  // for a usage error
  CommandLine line;
};

ParseOutcome ParseCommandLine(const std::vector<std::string>& arguments);

// The reference text printed by --help.
const char* UsageText();

}  // namespace kolvane::cli
