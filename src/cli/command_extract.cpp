// kolvane extract, test and cat: the reading commands.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "operations/extract_operations.h"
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

// Every entry's whole stored name, in directory order.
std::vector<std::string> StoredNames(CKolvaneCtrl& control) {
  std::vector<std::string> names;
  const int32_t count = control.FileCount();
  for (int32_t i = 0; i < count; ++i) names.push_back(FromText(control.StoredName(i)));
  return names;
}

// The entries a PATTERN of the command line selects: one with wildcards as ExtractFile
// matches it; a plain name the entries of exactly that name, or, when no entry has it, those
// that equal it with ASCII letters without case, as the control finds entries (MatchPattern
// alone would also take every name it begins).
std::vector<bool> Selected(const std::vector<std::string>& patterns,
                           const std::vector<std::string>& names) {
  std::vector<bool> selected(names.size(), false);
  for (const std::string& pattern : patterns) {
    const bool wildcard = HasWildcard(pattern);
    const bool exactExists =
        !wildcard && std::find(names.begin(), names.end(), pattern) != names.end();
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      if (wildcard) selected[i] = selected[i] || MatchPattern(name, pattern);
      else if (exactExists) selected[i] = selected[i] || name == pattern;
      else selected[i] = selected[i] || (name.size() == pattern.size() && MatchPattern(name, pattern));
    }
  }
  return selected;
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
  const std::vector<std::string> names = StoredNames(control);
  const std::vector<bool> selected = Selected(PatternsOf(line), names);
  int failures = 0, tested = 0;
  for (size_t i = 0; i < names.size() && !InterruptRequested(); ++i) {
    const std::string& name = names[i];
    if (!selected[i]) continue;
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
  const std::vector<std::string> names = StoredNames(control);
  const std::vector<bool> selected = Selected({line.operands[1]}, names);
  for (size_t i = 0; i < names.size(); ++i) {
    if (!selected[i]) continue;
    found = true;
    if (!IsFolderEntry(control, static_cast<int32_t>(i), names[i])) files.push_back(names[i]);
  }
  if (!found) {
    PrintError("File not found in ZIP.", 32004);
    return ExitFailure;
  }
  // Each entry's data goes straight to standard output as it is decoded: byte-exact, and a
  // decrypted entry is never staged in a file.
  int status = ExitSuccess;
  for (const std::string& name : files) {
    bool written = true;
    int32_t result = ExtractOperations::ReadEntryBytes(control, name, [&](const char* bytes, size_t length) {
      written = std::fwrite(bytes, 1, length, stdout) == length;
      return written && !InterruptRequested();
    });
    if (InterruptRequested()) {
      PrintError("Interrupted", 1);
      status = ExitFailure;
      break;
    }
    if (!written || std::fflush(stdout) != 0) {
      PrintError("Write error", 57);
      status = ExitFailure;
      break;
    }
    if (result != 0) {
      PrintError("Couldn't extract " + name, result);
      status = ExitFailure;
      break;
    }
  }
  return status;
}

}  // namespace kolvane::cli
