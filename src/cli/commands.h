// One function per command. Each drives a CKolvaneCtrl with its event handler connected and
// returns the exit status; automation errors propagate to the caller, which reports them.
#pragma once

#include "cli/cli_events.h"
#include "cli/command_line.h"
#include "kolvane/KolvaneCtrl.h"

namespace kolvane::cli {

struct CommandContext {
  const CommandLine& line;
  CKolvaneCtrl& control;
  CliEvents& events;
};

int RunList(CommandContext& context);
int RunCreate(CommandContext& context);
int RunAdd(CommandContext& context);
int RunExtract(CommandContext& context);
int RunTest(CommandContext& context);
int RunCat(CommandContext& context);
int RunRemove(CommandContext& context);
int RunSfx(CommandContext& context);
int RunAbout(CommandContext& context);

}  // namespace kolvane::cli
