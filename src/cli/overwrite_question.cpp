/*
 * Decides, one file at a time, whether an existing file may be replaced. Allows settles what the
 * current rule can settle, and Ask takes over only when the rule leaves it open and input is a
 * terminal. An answer of A or N, or the end of input, is stored in the rule and so governs later
 * calls on the same object too.
 */
#include "cli/overwrite_question.h"

#include <cstdio>

#include "cli/cli_support.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

namespace kolvane::cli {

bool OverwriteQuestion::Allows(std::string& target,
                               const std::function<void()>& beforePrinting) {
  if (m_rule == Overwrite::Always || !platform::PathExists(target)) return true;
  if (m_rule == Overwrite::Never) {
    if (m_quiet) return false;
    if (beforePrinting) beforePrinting();
    std::fprintf(stderr, "  kept: %s\n", Printable(target).c_str());
    return false;
  }
  if (beforePrinting) beforePrinting();
  // This notice appears even when m_quiet is set, which silences only the one of the Never rule.
  if (!platform::InputIsTerminal()) {
    ++m_keptUnasked;
    std::fprintf(stderr, "kolvane: %s exists and was kept (no terminal to ask; -o overwrites, "
                 "-n keeps without asking)\n", Printable(target).c_str());
    return false;
  }
  return Ask(target);
}

bool OverwriteQuestion::Ask(std::string& target) {
  for (;;) {
    std::fprintf(stderr, "replace %s? [y]es, [n]o, [A]ll, [N]one, [r]ename: ",
                 Printable(target).c_str());
    std::fflush(stderr);
    std::string answer;
    if (!platform::ReadAnswerLine(&answer)) {
      m_rule = Overwrite::Never;  // the input ended: nothing more is replaced
      std::fputc('\n', stderr);
      return false;
    }
    if (answer == "y" || answer == "Y" || answer == "yes") return true;
    if (answer == "n" || answer == "no") return false;
    if (answer == "A") {
      m_rule = Overwrite::Always;
      return true;
    }
    if (answer == "N") {
      m_rule = Overwrite::Never;
      return false;
    }
    if (answer == "r" || answer == "rename") {
      std::fprintf(stderr, "new name: ");
      std::fflush(stderr);
      std::string name;
      // An empty name or a failed read goes back to the question with the target unchanged.
      if (!platform::ReadAnswerLine(&name) || name.empty()) continue;
      // A bare name stays in the file's folder; a path is taken from the current folder.
      size_t slash = target.rfind('/');
      // For out/a.txt, the name b.txt gives out/b.txt.
      target = name.find('/') == std::string::npos && slash != std::string::npos
                   ? target.substr(0, slash + 1) + name
                   : AbsolutePath(name);
      // A new name that is taken as well is asked about in turn.
      if (!platform::PathExists(target)) return true;
    }
  }
}

}  // namespace kolvane::cli
