// What each system's terminal file gives the shared part (terminal.cpp).
#pragma once

#include <string>

namespace kolvane::platform {

// ReadAnswerLine with echo switched off while a terminal is typed at; *hidden tells whether
// echo was off.
bool ReadLineWithEchoOff(std::string* line, bool* hidden);

}  // namespace kolvane::platform
