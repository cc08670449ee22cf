/*
 * Turns the command line into an Options value in one pass from left to right and builds the usage
 * text. Parsing stops at the first argument it cannot accept, and options read before that stay
 * set. Nothing is printed or opened here; the caller acts on the result.
 */
#include "sfx/options.h"

#include <string_view>

namespace kolvane::sfx {

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    bool takesValue = argument == "-d" || argument == "--password-file";
    // Checked before the value is read, because the branches below step past the option without a
    // test of their own.
    if (takesValue && i + 1 >= argc) {
      *error = "option " + std::string(argument) + " needs a value";
      return false;
    }
    if (argument == "-d") {
      // The increment consumes the value, so "-d -y" names a folder called -y. A repeated option
      // keeps its last value.
      options->destination = argv[++i];
    } else if (argument == "--password-file") {
      options->passwordFile = argv[++i];
    } else if (argument == "-y") {
      options->noQuestions = true;
    } else if (argument == "--help" || argument == "-h") {
      options->showHelp = true;
    } else {
      *error = "unknown argument " + std::string(argument);
      return false;
    }
  }
  return true;
}

std::string UsageText(const std::string& program) {
  return "Usage: " + program + " [-d DIR] [--password-file FILE] [-y]\n"
         "Extracts the archive carried by this program.\n"
         "  -d DIR                 extract into DIR (it must exist) instead of asking\n"
         "  --password-file FILE   take the password from the first line of FILE\n"
         "  -y                     ask nothing: the current folder unless -d is given,\n"
         "                         no password unless --password-file is given\n"
         "  --help                 show this text\n"
         "Exit status 0 when every entry was extracted, 1 when not, 2 for a bad command "
         "line.\n";
}

}  // namespace kolvane::sfx
