// Terminal services for interactive hosts: whether a stream is a terminal, its width, and
// reading a line without echo (passwords).
#pragma once

#include <cstdio>
#include <string>

namespace kolvane::platform {

bool IsTerminal(FILE* stream);
// Columns of the terminal behind `stream`, or `fallback` when unknown.
int TerminalWidth(FILE* stream, int fallback);
// Shows `prompt` on the controlling terminal and reads one line from it with echo off. false
// when there is no terminal or input ended. The line is returned without its newline.
bool ReadHiddenLine(const std::string& prompt, std::string* line);

}  // namespace kolvane::platform
