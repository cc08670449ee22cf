// What extract does with a file that is already there: -o overwrites, -n keeps; otherwise the
// user is asked on a terminal ([y]es, [n]o, [A]ll, [N]one, [r]ename) and, without one, the
// file is kept and the user told so.
#pragma once

#include <functional>
#include <string>

#include "cli/command_line.h"

namespace kolvane::cli {

class OverwriteQuestion {
 public:
  OverwriteQuestion(Overwrite rule, bool quiet) : m_rule(rule), m_quiet(quiet) {}
  // Whether to write `target` (which a rename may change). `beforePrinting`, when given,
  // runs once before anything is printed or asked.
  bool Allows(std::string& target, const std::function<void()>& beforePrinting = nullptr);
  // Files kept because no terminal could be asked.
  int KeptUnasked() const { return m_keptUnasked; }

 private:
  bool Ask(std::string& target);

  Overwrite m_rule;
  bool m_quiet;
  int m_keptUnasked = 0;
};

}  // namespace kolvane::cli
