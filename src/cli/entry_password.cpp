#include "cli/entry_password.h"

#include "cli/cli_support.h"
#include "kolvane/error_numbers.h"
#include "platform/platform.h"
#include "platform/terminal.h"

namespace kolvane::cli {

namespace {

// Prompts for one entry: a wrong answer is asked again, a few times, as a typo is likely.
constexpr int PromptsPerEntry = 3;

}  // namespace

EntryPassword::EntryPassword(const CommandLine& line, CKolvaneCtrl& control)
    : m_control(control), m_mayAsk(line.passwordFile.empty() && platform::InputIsTerminal()) {}

bool EntryPassword::Ask(const std::string& name, bool wrong) {
  // A process that holds a password leaves no core dump and cannot be read by debuggers.
  platform::MarkProcessUndumpable();
  const std::string prompt =
      (wrong ? "Wrong password; password for " : "Password for ") + Printable(name) + ": ";
  std::string password;
  if (!platform::AskSecretOnTerminal(prompt, &password)) {
    m_mayAsk = false;  // end of input: nobody is there to answer for the next entries
    return false;
  }
  if (password.empty()) return false;
  Text text = TextOf(password);
  m_control.SetPassword(text);
  platform::WipeSecret(password);
  platform::WipeSecret(text.data(), text.capacity() * sizeof(char16_t));
  return true;
}

int32_t EntryPassword::Read(const std::string& name, const std::function<int32_t()>& read,
                            const std::function<void()>& beforePrompt) {
  for (int prompts = 0;; ++prompts) {
    try {
      return read();
    } catch (const AutomationError& error) {
      const bool missing = error.number() == ErrorNumber(ErrorNoPassword);
      const bool wrong = error.number() == ErrorNumber(ErrorWrongPassword);
      if ((!missing && !wrong) || !m_mayAsk || prompts == PromptsPerEntry) throw;
      beforePrompt();
      if (!Ask(name, wrong)) throw;
    }
  }
}

}  // namespace kolvane::cli
