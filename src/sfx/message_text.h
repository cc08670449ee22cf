// The texts of the self-extractor's messages, filled in the same way by every display.
#pragma once

#include <cstdint>
#include <string>

namespace kolvane::sfx {

// A stored name made safe to show: control characters (which could drive a terminal or
// break a line) become '?'.
std::string PrintableName(const std::string& name);

// `format` with its one %s (if any) replaced by the printable form of `name`.
std::string WithName(const char* format, const std::string& name);

// `format` with its one %d replaced by `count`.
std::string WithCount(const char* format, uint64_t count);

}  // namespace kolvane::sfx
