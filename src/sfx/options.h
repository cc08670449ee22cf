// The self-extractor's command line.
#pragma once

#include <string>

namespace kolvane::sfx {

struct Options {
  std::string destination;   // -d DIR; empty: ask (or the current folder with -y)
  std::string passwordFile;  // --password-file FILE; its first line is the password
  bool noQuestions = false;  // -y
  bool overwrite = false;    // -o: replace files that differ without asking
  bool showHelp = false;     // --help
};

// false with *error set when the command line is not understood.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The text --help prints; `program` is the name the program was started by.
std::string UsageText(const std::string& program);

}  // namespace kolvane::sfx
