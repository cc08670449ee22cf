// The kolvane command line: commands, operands and options, parsed into one value.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kolvane::cli {

// What extract does with a file that is already on disk.
enum class Overwrite {
  Ask,     // ask on a terminal; without one, keep the file and say so
  Always,  // -o
  Never,   // -n
};

struct CommandLine {
  std::string command;                // list, create, add, extract, test, remove, cat, sfx, about
  std::vector<std::string> operands;  // archive first (output first for sfx), then the rest
  bool json = false;
  bool quiet = false;
  std::optional<bool> progress;  // unset: on when standard error is a terminal
  std::optional<int> level;
  std::optional<uint32_t> method;  // -Z, --method: the compression method's number
  std::optional<int> threads;    // -T; unset: one per core
  std::string baseFolder;        // -C on create and add
  std::string destination;       // -d
  bool noPaths = false;          // --no-paths, -j
  bool noRecurse = false;
  bool grow = false;         // -g: add to the archive in place
  bool storeLinks = false;   // -y
  bool unsafeLinks = false;  // --unsafe-links
  bool noFolderEntries = false;  // -D
  bool update = false;           // -u: add or replace when newer
  bool freshen = false;          // -f: replace only, when newer
  std::optional<std::string> archiveComment;
  std::string entryComment;
  bool askPassword = false;
  std::string passwordFile;
  std::optional<int> encryption;  // --encryption: EncryptionMethod's value (0 zipcrypto, 1-3 AES)
  std::vector<std::string> excludes;  // -x, repeatable
  std::vector<std::string> includes;  // -i, repeatable: create and add take only these names
  bool ignoreCase = false;            // -C on the reading commands
  bool slashStopsWildcard = false;    // -W
  Overwrite overwrite = Overwrite::Ask;
  bool help = false;
  bool version = false;
};

struct ParseOutcome {
  bool ok = false;
  std::string error;  // for a usage error
  CommandLine line;
};

ParseOutcome ParseCommandLine(const std::vector<std::string>& arguments);

// The reference text printed by --help; with a command, that command's own text (nullptr
// for a name that is no command).
const char* UsageText();
const char* CommandHelpText(const std::string& command);

}  // namespace kolvane::cli
