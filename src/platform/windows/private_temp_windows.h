// Private temporary files on Windows, shared by the temporary siblings and the rewrites.
#pragma once

#include <string>

#include "platform/platform.h"

namespace kolvane::platform {

// Creates `folder`\`name` (never one that exists), open "w+b", with a security descriptor
// that grants the process's user alone any access. stream is nullptr on failure.
TempFile CreatePrivateTemp(const std::string& folder, const std::string& name);
// 32 random hexadecimal digits; empty when the random source fails.
std::string RandomDigits();
// The folder part of a path ("." when it has none; a drive root keeps its backslash).
std::string FolderOfPath(const std::string& path);

}  // namespace kolvane::platform
