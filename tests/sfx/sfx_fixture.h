// Helpers for the self-extractor tests: archives made by peers, programs made by MakeSFX,
// and running a program as a process with piped answers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/test_files.h"

namespace kolvane::testing {

struct NamedContent {
  std::string name;
  std::string content;
};
// Writes an archive with Python's zipfile, entries deflated in the given order (names ending
// with "/" become folder entries). false when Python is missing or fails.
bool WriteArchiveWithPython(const std::string& path, const std::vector<NamedContent>& entries);

// Writes an archive of the given files, encrypted with `password`, with Info-ZIP zip run in
// `sourceFolder` (the names are relative to it). false when zip fails.
bool WriteEncryptedArchiveWithZip(const std::string& path, const std::string& sourceFolder,
                                  const std::vector<std::string>& names,
                                  const std::string& password);

// MakeSFX on a new control; its status.
int MakeProgram(const std::string& program, const std::string& archive);

struct ProgramRun {
  int status = -1;
  std::string output;  // standard output and standard error together
};
// Runs `program` with `arguments` (already quoted) in `workingFolder`, with `answers` piped to
// its standard input.
ProgramRun RunProgram(const std::string& program, const std::string& arguments,
                      const std::string& workingFolder, const std::string& answers);

// Number of times `part` occurs in `text`.
int CountOf(const std::string& text, const std::string& part);

}  // namespace kolvane::testing
