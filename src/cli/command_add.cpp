// kolvane create and kolvane add: AddFile for every PATH, with the options as properties.
#include <cstdio>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/staged_archive.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace kolvane::cli {

namespace {

// Sets the properties that create and add share. false when the password is unavailable.
bool ApplyAddOptions(const CommandLine& line, CKolvaneCtrl& control) {
  if (line.level) control.SetCompressionLevel(*line.level);
  control.SetPreservePaths(!line.noPaths);
  control.SetProcessSubfolders(!line.noRecurse);
  control.SetStoreLinks(line.storeLinks);
  if (!line.baseFolder.empty()) control.SetBasePath(TextOf(AbsolutePath(line.baseFolder)));
  return ApplyPassword(line, control);
}

// A relative PATH without its leading "./" steps, so that names are stored as other tools
// store them ("docs/a.txt", not "./docs/a.txt"); "." itself is every file of the folder.
std::string WithoutCurrentFolderSteps(std::string path) {
  while (path.size() >= 2 && path[0] == '.' && path[1] == '/') {
    size_t next = path.find_first_not_of('/', 1);
    path.erase(0, next == std::string::npos ? path.size() : next);
  }
  return path.empty() || path == "." ? "*" : path;
}

// AddFile for each PATH; stops at the first failure or interrupt.
int AddPaths(CommandContext& context) {
  const CommandLine& line = context.line;
  Text comment = TextOf(line.entryComment);
  for (size_t i = 1; i < line.operands.size() && !InterruptRequested(); ++i) {
    int32_t result = context.control.AddFile(TextOf(WithoutCurrentFolderSteps(line.operands[i])), comment);
    if (result != 0) {
      context.events.ClearProgress();
      PrintError("Couldn't add " + line.operands[i], result);
      return ExitFailure;
    }
  }
  context.events.ClearProgress();
  return ExitSuccess;
}

}  // namespace

int RunCreate(CommandContext& context) {
  const CommandLine& line = context.line;
  const std::string& archive = line.operands[0];
  if (!ApplyAddOptions(line, context.control)) return ExitFailure;
  // Written beside the archive; a failure that raises leaves the old archive (if any).
  const bool replacing = platform::PathExists(archive);
  StagedArchive staged(archive);
  if (!staged.Ready()) {
    PrintError("Couldn't create " + archive, platform::LastErrorNumber());
    return ExitFailure;
  }
  context.control.CreateZip(TextOf(staged.Path()), TextOf(line.archiveComment.value_or("")));
  int status = AddPaths(context);
  context.control.Close();
  if (InterruptRequested()) {
    // A new archive stopped half-way is not kept.
    PrintError("Interrupted; " + archive + (replacing ? " was left as it was" : " was not created"), 1);
    return ExitFailure;
  }
  // Close reports no failure: the finished archive must read back before it takes the place.
  context.control.OpenZip(TextOf(staged.Path()));
  context.control.Close();
  if (!staged.Commit()) {
    PrintError("Couldn't create " + archive, platform::LastErrorNumber());
    return ExitFailure;
  }
  return status;
}

int RunAdd(CommandContext& context) {
  const CommandLine& line = context.line;
  if (!ApplyAddOptions(line, context.control)) return ExitFailure;
  context.control.OpenZip(TextOf(line.operands[0]));
  int status = AddPaths(context);
  if (InterruptRequested()) {
    // An entry whose data the interrupt cut short is taken out again.
    const std::string& partial = context.events.CutShortFile();
    if (!partial.empty()) context.control.RemoveFile(TextOf(partial));
    context.control.Close();
    PrintError("Interrupted; entries added before the interrupt are kept", 1);
    return ExitFailure;
  }
  context.control.Close();
  return status;
}

}  // namespace kolvane::cli
