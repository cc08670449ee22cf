// Line-oriented questions on the controlling terminal or on piped standard input, for the
// self-extractor stub.
#pragma once

#include <string>

namespace kolvane::platform {

// true when standard input (output) is a terminal rather than a pipe or a file.
bool InputIsTerminal();
bool OutputIsTerminal();

// Reads one line from standard input without its line end. false at end of input.
bool ReadAnswerLine(std::string* line);

// The same with echo switched off while a terminal is typed at (piped input is read as it
// is); the line end the user typed is echoed afterwards.
bool ReadSecretLine(std::string* line);

}  // namespace kolvane::platform
