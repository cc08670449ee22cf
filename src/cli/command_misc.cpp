// kolvane remove, sfx and about.
#include <cstdio>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "kolvane/ui_hooks.h"

namespace kolvane::cli {

int RunRemove(CommandContext& context) {
  const CommandLine& line = context.line;
  context.control.OpenZip(TextOf(line.operands[0]));
  for (size_t i = 1; i < line.operands.size(); ++i) {
    int32_t result = context.control.RemoveFile(TextOf(line.operands[i]));
    if (result != 0) {
      PrintError("Couldn't rewrite " + line.operands[0], result);
      return ExitFailure;
    }
    if (!line.quiet) std::fprintf(stderr, "  removed: %s\n", line.operands[i].c_str());
  }
  context.control.Close();
  return ExitSuccess;
}

int RunSfx(CommandContext& context) {
  const CommandLine& line = context.line;
  int32_t result = context.control.MakeSFX(TextOf(line.operands[0]), TextOf(line.operands[1]));
  if (result != 0) {
    PrintError("Couldn't make the self-extracting program " + line.operands[0], result);
    return ExitFailure;
  }
  return ExitSuccess;
}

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
