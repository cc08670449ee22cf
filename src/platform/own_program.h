// The file of the program that is running, for a self-extractor that reads the archive
// placed behind itself.
#pragma once

#include <cstdio>

namespace kolvane::platform {

// Opens the running program's own file for reading ("rb"); nullptr on failure.
FILE* OpenOwnProgram();

}  // namespace kolvane::platform
