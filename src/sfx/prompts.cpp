/*
 * Asks the console questions: each prompt is flushed before the read because it ends without a
 * newline, and a failed read prints the missing line break and returns the cancelling answer.
 */
#include "sfx/prompts.h"

#include <cstdio>

#include "platform/platform.h"
#include "platform/terminal.h"
#include "sfx/message_text.h"
#include "sfx/messages.h"

namespace kolvane::sfx {

bool AskDestination(const std::string& defaultFolder, std::string* folder) {
  std::printf("%s [%s]: ", DestinationQuestion, PrintableName(defaultFolder).c_str());
  std::fflush(stdout);
  std::string answer;
  if (!platform::ReadAnswerLine(&answer)) {
    std::printf("\n");
    return false;
  }
  if (!platform::InputIsTerminal()) std::printf("\n");  // the piped answer was not echoed
  *folder = answer.empty() ? defaultFolder : answer;
  return true;
}

char AskReplace(const std::string& entryName, std::string* newName) {
  for (;;) {
    std::printf("%s: ", WithName(ReplaceQuestion, entryName).c_str());
    std::fflush(stdout);
    std::string answer;
    if (!platform::ReadAnswerLine(&answer)) {
      std::printf("\n");
      return 'N';
    }
    if (!platform::InputIsTerminal()) std::printf("\n");
    if (answer == "y" || answer == "Y" || answer == "yes") return 'y';
    // Case matters here: "n" keeps this file alone, while "N" answers for the rest too; "a" or
    // "Yes" matches nothing and the question is asked again.
    if (answer == "n" || answer == "no") return 'n';
    if (answer == "A" || answer == "N") return answer[0];
    if (answer != "r" && answer != "rename") continue;
    std::printf("%s: ", NewNameQuestion);
    std::fflush(stdout);
    if (!platform::ReadAnswerLine(newName)) {
      std::printf("\n");
      // Input that ends before the new name also answers N, which askReplace in main.cpp
      // remembers, so later files are not asked about.
      return 'N';
    }
    if (!platform::InputIsTerminal()) std::printf("\n");
    // An empty name is not accepted; the loop returns to the full question, where y or n can still
    // be chosen.
    if (!newName->empty()) return 'r';
  }
}

bool AskPassword(const std::string& entryName, std::string* password) {
  const std::string question = WithName(PasswordQuestion, entryName);
  std::printf("%s: ", question.c_str());
  std::fflush(stdout);
  if (!platform::ReadSecretLine(password)) {
    std::printf("\n");
    return false;
  }
  if (!platform::InputIsTerminal()) std::printf("\n");
  return true;
}

}  // namespace kolvane::sfx
