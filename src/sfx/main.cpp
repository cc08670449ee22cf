// The self-extractor: a program with an archive appended to it. Run on its own, it asks for
// a destination folder (or takes -d), then extracts every entry of that archive into it.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "sfx/display.h"
#include "sfx/extract_own_archive.h"
#include "sfx/messages.h"
#include "sfx/options.h"
#include "sfx/prompts.h"

namespace kolvane::sfx {
namespace {

constexpr int ExitExtracted = 0;
constexpr int ExitNotExtracted = 1;
constexpr int ExitUsage = 2;

// Makes the destination the current folder. An answered folder that does not exist leaves
// the current folder as it is; one given with -d must exist. false to end without extracting.
bool EnterDestination(const Options& options) {
  if (!options.destination.empty()) {
    if (platform::ChangeFolder(options.destination)) return true;
    ShowError(DestinationMissingMessage, options.destination);
    return false;
  }
  if (options.noQuestions) return true;
  std::string folder;
  if (!AskDestination(platform::CurrentFolder(), &folder)) return false;
  platform::ChangeFolder(folder);
  return true;
}

int Run(const Options& options) {
  std::optional<std::string> password;
  if (!options.passwordFile.empty()) {
    std::string known;
    platform::WipeOnExit wipeKnown(known);
    const platform::SecretFileResult read = platform::ReadSecretFileLine(options.passwordFile, &known);
    if (read != platform::SecretFileResult::Ok) {
      ShowError(read == platform::SecretFileResult::TooLong ? LongPasswordFileMessage
                                                            : PasswordFileMessage,
                options.passwordFile);
      return ExitUsage;
    }
    password = known;
  }
  if (!EnterDestination(options)) return ExitNotExtracted;

  bool askAllowed = !options.noQuestions;
  auto askPassword = [askAllowed](const std::string& entry) -> std::optional<std::string> {
    std::string typed;
    platform::WipeOnExit wipeTyped(typed);
    std::optional<std::string> answer;
    if (askAllowed && AskPassword(entry, &typed)) answer = typed;
    return answer;
  };
  // -o replaces, -y keeps without asking; otherwise each file is asked for until [A]ll or
  // [N]one answers for the rest.
  char rule = options.overwrite ? 'A' : options.noQuestions ? 'N' : '?';
  auto askReplace = [&rule](const std::string& entry, std::string* newName) {
    char answer = rule == '?' ? AskReplace(entry, newName) : rule;
    if (answer == 'A' || answer == 'N') rule = answer;
    if (answer == 'N' && rule == 'N') ShowError(KeptMessage, entry);
    if (answer == 'y' || answer == 'A') return ReplaceChoice::Replace;
    return answer == 'r' ? ReplaceChoice::Rename : ReplaceChoice::Keep;
  };
  ProgressLine progress(platform::OutputIsTerminal());
  ExtractionOutcome outcome =
      ExtractOwnArchive(std::move(password), askPassword, askReplace, progress);
  if (password) platform::WipeSecret(*password);  // what the move may have left behind
  return outcome.AllExtracted() ? ExitExtracted : ExitNotExtracted;
}

}  // namespace
}  // namespace kolvane::sfx

int main(int argc, char** argv) {
  using namespace kolvane::sfx;
  Options options;
  std::string error;
  std::string program = argc > 0 ? argv[0] : "sfx";
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "%s: %s\n%s", program.c_str(), error.c_str(),
                 UsageText(program).c_str());
    return ExitUsage;
  }
  if (options.showHelp) {
    std::fputs(UsageText(program).c_str(), stdout);
    return ExitExtracted;
  }
  return Run(options);
}
