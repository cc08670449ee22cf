// Line-oriented questions on the controlling terminal or on piped standard input (the
// self-extractor stub), and the terminal services of the command line.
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

// Standard error as the command line's progress display.
bool ErrorIsTerminal();
// Columns of the terminal behind standard error, or `fallback` when unknown.
int ErrorTerminalColumns(int fallback);

// Shows `prompt` on the controlling terminal (/dev/tty) and reads one line from it with echo
// off, leaving standard input and output to the data. false without a terminal or at end of
// input. Ctrl-C (or another ending signal) at the prompt puts the terminal back and ends the
// process at once with status 128 + the signal's number (130 for Ctrl-C).
bool AskSecretOnTerminal(const std::string& prompt, std::string* line);

}  // namespace kolvane::platform
