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
