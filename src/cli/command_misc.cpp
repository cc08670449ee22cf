// kolvane remove, sfx and about.
#include <cstdio>
#include <set>

#include "cli/archive_access.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/entry_catalog.h"
#include "kolvane/archive_diagnosis.h"
#include "kolvane/host_access.h"
#include "kolvane/ui_hooks.h"

namespace kolvane::cli {

int RunRemove(CommandContext& context) {
  const CommandLine& line = context.line;
  CKolvaneCtrl& control = context.control;
  RecoverBeforeRewrite(line.operands[0]);
  ReadArchive archive(line.operands[0]);
  if (!archive.Open(control)) return ExitFailure;
  // Every entry that a PATTERN selects goes, all of them in one rewrite.
  EntrySelection selection(line, {line.operands.begin() + 1, line.operands.end()});
  std::set<std::string> names;
  std::vector<std::string> shown;
  for (const CatalogEntry& entry : archive.Entries()) {
    if (!selection.Selects(entry.name)) continue;
    if (names.insert(entry.storedName).second) shown.push_back(entry.name);
  }
  int status = ExitSuccess;
  for (const std::string& pattern : selection.Unused()) {
    PrintEntryError(pattern, "File not found in ZIP. (32004)");
    status = ExitFailure;
  }
  if (names.empty()) return ExitFailure;
  int systemError = 0;
  int32_t removed = HostAccess(control).RemoveEntries(names, &systemError);
  if (removed < 0) {
    PrintError(WithSystemCause("Couldn't rewrite " + line.operands[0], systemError), removed);
    return ExitFailure;
  }
  if (!line.quiet)
    for (const std::string& name : shown) std::fprintf(stderr, "  removed: %s\n", Printable(name).c_str());
  control.Close();
  return status;
}

// The operands are the output first, then the archive. The archive is diagnosed only after a
// failure, to find the cause.
int RunSfx(CommandContext& context) {
  const CommandLine& line = context.line;
  int32_t result = context.control.MakeSFX(TextOf(line.operands[0]), TextOf(line.operands[1]));
  if (result != 0) {
    // The control says only that it failed: an archive it cannot read, or an output it
    // cannot write.
    const ArchiveDiagnosis diagnosis = DiagnoseArchive(line.operands[1]);
    // When the diagnosis finds no problem in the archive, the output is blamed.
    const std::string cause = diagnosis.problem == ArchiveProblem::None
                                  ? "it cannot be written"
                                  : Printable(line.operands[1]) + ": " + DescribeProblem(diagnosis);
    PrintError("Couldn't make the self-extracting program " + Printable(line.operands[0]) +
                   ": " + cause,
               result);
    return ExitFailure;
  }
  return ExitSuccess;
}

// The hook has to be set before AboutBox is called, since it is what prints the box's title, text
// and button to standard output.
int RunAbout(CommandContext& context) {
  // The About box, as a terminal shows it.
  SetAboutBoxHook([](const AboutBoxContent& box) {
    std::printf("%s\n\n  %s\n\n[%s]\n", FromText(box.title).c_str(), FromText(box.text).c_str(),
                FromText(box.button).c_str());
  });
  context.control.AboutBox();
  return ExitSuccess;
}

}  // namespace kolvane::cli
