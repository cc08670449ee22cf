/*
 * Asks the questions on standard output and reads the password file. Each function returns false
 * when it gets no answer, and the caller must then ignore the output string. The password is
 * handed over in plain form, so wiping it is left to the caller.
 */
#include "sfx/prompts.h"

#include <cstdio>

#include "platform/platform.h"
#include "platform/terminal.h"
#include "sfx/message_text.h"
#include "sfx/messages.h"

namespace kolvane::sfx {

bool AskDestination(const std::string& defaultFolder, std::string* folder) {
  // Only the displayed copy is cleaned; an empty answer returns the folder's real name.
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

bool ReadPasswordFile(const std::string& path, std::string* password) {
  FILE* file = platform::OpenRead(path);
  if (file == nullptr) return false;
  password->clear();
  // An int keeps the byte 0xFF apart from EOF. An empty file gives an empty password and still
  // succeeds.
  for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file))
    password->push_back(static_cast<char>(c));
  bool ok = !std::ferror(file);
  std::fclose(file);
  // Drops the carriage return of a CRLF line end: "abc\r\n" gives "abc".
  if (!password->empty() && password->back() == '\r') password->pop_back();
  return ok;
}

}  // namespace kolvane::sfx
