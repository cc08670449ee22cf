// kolvane: the command-line host of the ZIP control. Every command goes through
// CKolvaneCtrl and its events.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_events.h"
#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/rewrite_notices.h"
#include "kolvane/KolvaneCtrl.h"

using namespace kolvane;
using namespace kolvane::cli;

namespace {

using CommandFunction = int (*)(CommandContext&);

// The match is exact and case-sensitive; a name outside the table gives nullptr.
CommandFunction FindCommand(const std::string& name) {
  static const struct {
    const char* name;
    CommandFunction run;
  } commands[] = {
      {"list", RunList},       {"create", RunCreate}, {"add", RunAdd},
      {"extract", RunExtract}, {"test", RunTest},     {"remove", RunRemove},
      {"cat", RunCat},         {"sfx", RunSfx},       {"about", RunAbout},
  };
  for (const auto& command : commands)
    if (name == command.name) return command.run;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  ParseOutcome parsed = ParseCommandLine(arguments);
  if (!parsed.ok) {
    std::fprintf(stderr, "kolvane: %s\nTry 'kolvane --help'.\n", parsed.error.c_str());
    return ExitUsage;
  }
  const CommandLine& line = parsed.line;
  if (line.help) {
    const char* text = line.command.empty() ? nullptr : CommandHelpText(line.command);
    std::fputs(text ? text : UsageText(), stdout);
    return ExitSuccess;
  }
  if (line.version) {
    std::printf("kolvane %s\n", KOLVANE_VERSION);
    return ExitSuccess;
  }

  InstallInterruptHandler();
  InstallRewriteNotices();
  auto events = std::make_shared<CliEvents>(ProgressWanted(line), !line.quiet);
  int status = ExitFailure;
  try {
    CKolvaneCtrl control;
    control.Advise(events);
    CommandContext context{line, control, *events};
    status = FindCommand(line.command)(context);
  } catch (const AutomationError& error) {
    events->ClearProgress();
    // The archive is named: the control's description ("Couldn't open ZIP") does not say which.
    if (!line.operands.empty())
      PrintError(Printable(line.operands[0]) + ": " + DescriptionWithCause(error), error.number());
    else
      PrintAutomationError(error);
    status = ExitFailure;
  }
  return status;
}
