// The password of the reading commands, asked on the terminal when an entry needs one: once
// when the first encrypted entry finds none, then again for each entry that the password
// given does not open (as other unzipping tools ask). Without a terminal on standard input,
// or with --password-file, nothing is asked and such an entry fails with its error.
#pragma once

#include <functional>
#include <string>

#include "cli/command_line.h"
#include "kolvane/KolvaneCtrl.h"

namespace kolvane::cli {

class EntryPassword {
 public:
  EntryPassword(const CommandLine& line, CKolvaneCtrl& control);

  // Runs `read` (which tests, extracts or writes out the entry shown as `name`) and gives its
  // result. When it raises a missing or wrong password and a terminal can be asked, asks
  // (each prompt first calls `beforePrompt`, to clear the progress display) and runs it
  // again with the answer; an empty answer gives up on this entry, the end of input on every
  // later one. Any other error, or the password's when nothing more is asked, propagates.
  int32_t Read(const std::string& name, const std::function<int32_t()>& read,
               const std::function<void()>& beforePrompt);

 private:
  // Asks for the password of `name` and sets it; false when none was given.
  bool Ask(const std::string& name, bool wrong);

  CKolvaneCtrl& m_control;
  bool m_mayAsk;
};

}  // namespace kolvane::cli
