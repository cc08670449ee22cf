// kolvane extract, test and cat: the reading commands.
#include <cstdio>
#include <vector>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "operations/match_pattern.h"
#include "platform/platform.h"

namespace kolvane::cli {

namespace {

// The patterns of the command line, or "*" (every entry) when none is given.
std::vector<std::string> PatternsOf(const CommandLine& line) {
  std::vector<std::string> patterns(line.operands.begin() + 1, line.operands.end());
  if (patterns.empty()) patterns.push_back("*");
  return patterns;
}

// Whether a PATTERN of the command line selects the stored `name`: one with wildcards as
// ExtractFile matches it; a plain name only that name, ASCII letters without case as the
// control finds entries (MatchPattern alone would also take every name it begins).
bool Selects(const std::string& pattern, const std::string& name) {
  if (HasWildcard(pattern)) return MatchPattern(name, pattern);
  return name.size() == pattern.size() && MatchPattern(name, pattern);
}

bool IsFolderEntry(CKolvaneCtrl& control, int32_t index, const std::string& name) {
  return (control.FileAttribute(index) & 0x10) != 0 || (!name.empty() && name.back() == '/');
}

}  // namespace

int RunExtract(CommandContext& context) {
  const CommandLine& line = context.line;
  CKolvaneCtrl& control = context.control;
  if (!ApplyPassword(line, control)) return ExitFailure;
  std::string destination = AbsolutePath(line.destination);
  if (!MakeFolders(destination)) {
    PrintError("Couldn't create the folder " + destination, 1);
    return ExitFailure;
  }
  control.SetBasePath(TextOf(destination));
  control.SetPreservePaths(!line.noPaths);
  control.SetUnsafeLinks(line.unsafeLinks);
  control.OpenZip(TextOf(line.operands[0]));
  for (const std::string& pattern : PatternsOf(line)) {
    int32_t result = control.ExtractFile(TextOf(pattern));
    context.events.ClearProgress();
    if (InterruptRequested()) {
      // A file whose data the interrupt cut short is not left behind half-written.
      const std::string& partial = context.events.CutShortFile();
      if (!partial.empty()) platform::RemoveFile(partial);
      PrintError("Interrupted", 1);
      return ExitFailure;
    }
    if (result != 0) {
      PrintError("Couldn't extract " + pattern, result);
      return ExitFailure;
    }
  }
  return ExitSuccess;
}

int RunTest(CommandContext& context) {
  const CommandLine& line = context.line;
  CKolvaneCtrl& control = context.control;
  if (!ApplyPassword(line, control)) return ExitFailure;
  control.OpenZip(TextOf(line.operands[0]));
  std::vector<std::string> patterns = PatternsOf(line);
  int failures = 0, tested = 0;
  int32_t count = control.FileCount();
  for (int32_t i = 0; i < count && !InterruptRequested(); ++i) {
    std::string name = FromText(control.Filename(i));
    bool selected = false;
    for (const std::string& pattern : patterns) selected = selected || Selects(pattern, name);
    if (!selected) continue;
    ++tested;
    std::string verdict = "OK";
    try {
      int32_t result = control.TestFile(TextOf(name));
      if (result != 0) verdict = "FAILED (" + std::to_string(result) + ")";
    } catch (const AutomationError& error) {
      verdict = "FAILED: " + FromText(error.description()) + " (" +
                std::to_string(error.number()) + ")";
    }
    context.events.ClearProgress();
    if (verdict != "OK") ++failures;
    if (!line.quiet || verdict != "OK")
      std::printf("%s  %s\n", verdict.c_str(), Printable(name).c_str());
  }
  if (InterruptRequested()) {
    PrintError("Interrupted", 1);
    return ExitFailure;
  }
  if (tested == 0) {
    PrintError("File not found in ZIP.", 32004);
    return ExitFailure;
  }
  if (failures) {
    PrintError(std::to_string(failures) + " of " + std::to_string(tested) + " entries failed",
               failures);
    return ExitFailure;
  }
  if (!line.quiet) std::printf("%d %s tested, no errors\n", tested, tested == 1 ? "entry" : "entries");
  return ExitSuccess;
}

int RunCat(CommandContext& context) {
  const CommandLine& line = context.line;
  CKolvaneCtrl& control = context.control;
  if (!ApplyPassword(line, control)) return ExitFailure;
  control.OpenZip(TextOf(line.operands[0]));
  // The file entries that NAME selects, in directory order. A folder entry has no data, and
  // it is not passed to ExtractFile, which would make the folder on disk.
  std::vector<std::string> files;
  bool found = false;
  const int32_t count = control.FileCount();
  for (int32_t i = 0; i < count; ++i) {
    std::string name = FromText(control.Filename(i));
    if (!Selects(line.operands[1], name)) continue;
    found = true;
    if (!IsFolderEntry(control, i, name)) files.push_back(name);
  }
  if (!found) {
    PrintError("File not found in ZIP.", 32004);
    return ExitFailure;
  }
  // Each entry is extracted through the control into a private temporary file, which is then
  // copied to standard output: byte-exact, unlike the text blocks of DataIn.
  platform::TempFile temp = platform::CreateTempSibling(TemporaryFolder() + "/kolvane");
  if (!temp.stream) {
    PrintError("Couldn't create a temporary file", platform::LastErrorNumber());
    return ExitFailure;
  }
  std::fclose(temp.stream);
  temp.stream = nullptr;
  int status = ExitSuccess;
  try {
    for (const std::string& name : files) {
      context.events.RedirectExtraction(temp.path);
      int32_t result = control.ExtractFile(TextOf(name));
      context.events.ClearProgress();
      if (InterruptRequested()) {
        PrintError("Interrupted", 1);
        status = ExitFailure;
        break;
      }
      if (result != 0) {
        PrintError("Couldn't extract " + name, result);
        status = ExitFailure;
        break;
      }
      if (!CopyFileToStream(temp.path, stdout)) {
        PrintError("Write error", 57);
        status = ExitFailure;
        break;
      }
    }
  } catch (...) {
    platform::DiscardTemp(temp);
    throw;
  }
  platform::DiscardTemp(temp);
  return status;
}

}  // namespace kolvane::cli
