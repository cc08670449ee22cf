// What this build can do with a compression method, for callers above the engine that
// refuse an entry or a request by name.
#pragma once

#include <cstdint>
#include <string>

#include "archive/archive_types.h"

namespace kolvane {

// The method's short name ("bzip2"), or nullptr for a number without one.
const char* CompressionMethodName(uint32_t method);
bool CanReadMethod(uint32_t method);
bool CanWriteMethod(uint32_t method);
// The method's number for its short name (as CompressionMethodName gives it); false when
// none has that name.
bool CompressionMethodByName(const std::string& name, uint32_t* method);
// Why an entry of this method is not read: "compression method 12 (bzip2) is not in this
// build", "... is not supported"; empty when this build reads it.
std::string MethodRefusal(uint32_t method);
// The same for writing.
std::string WriteMethodRefusal(uint32_t method);

}  // namespace kolvane
