/*
 * Reads the command line in one left-to-right pass into an Options value and builds the usage
 * text, which main prints for --help and after a rejected argument.
 */
#include "sfx/options.h"

#include <string_view>

namespace kolvane::sfx {

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    bool takesValue = argument == "-d" || argument == "--password-file";
    // Checked before either branch steps i, so that argv[++i] stays below argc: for a lone -d,
    // argc is 2 and i is 1, so 1 + 1 >= 2 reports the missing value.
    if (takesValue && i + 1 >= argc) {
      *error = "option " + std::string(argument) + " needs a value";
      return false;
    }
    if (argument == "-d") {
      // The next argument is taken whatever it looks like: "-d -y" sets the destination to "-y"
      // and leaves noQuestions false. A repeated -d overwrites the earlier one.
      options->destination = argv[++i];
    } else if (argument == "--password-file") {
      options->passwordFile = argv[++i];
    } else if (argument == "-y") {
      options->noQuestions = true;
    } else if (argument == "-o") {
      options->overwrite = true;
    } else if (argument == "--help" || argument == "-h") {
      // Parsing goes on, so an unknown argument after --help still fails.
      options->showHelp = true;
    } else {
      *error = "unknown argument " + std::string(argument);
      return false;
    }
  }
  return true;
}

std::string UsageText(const std::string& program) {
  return "Usage: " + program + " [-d DIR] [--password-file FILE] [-o] [-y]\n"
         "Extracts the archive carried by this program. A file already there that differs\n"
         "from its entry is kept unless replacing it is answered or -o is given.\n"
         "  -d DIR                 extract into DIR (it must exist) instead of asking\n"
         "  --password-file FILE   take the password from the first line of FILE\n"
         "  -o                     replace files that differ without asking\n"
         "  -y                     ask nothing: the current folder unless -d is given,\n"
         "                         no password unless --password-file is given, files\n"
         "                         that differ kept unless -o is given\n"
         "  --help                 show this text\n"
         "Exit status 0 when every entry was extracted, 1 when not, 2 for a bad command "
         "line.\n";
}

}  // namespace kolvane::sfx
