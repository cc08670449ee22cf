// Runs the kolvane program as a process in a private folder and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace kolvane::cli_test {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

class CliSandbox {
 public:
  CliSandbox();
  ~CliSandbox();
  const std::string& folder() const { return m_folder; }
  std::string Path(const std::string& name) const { return m_folder + "/" + name; }

  // Runs kolvane with `arguments` in the sandbox folder; `input` is its standard input.
  RunResult Run(const std::vector<std::string>& arguments, const std::string& input = "") const;
  // Runs a shell command in the sandbox folder; its exit status.
  int Shell(const std::string& command) const;

  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string m_folder;
};

// What a command run on a pseudo-terminal did (RunOnTerminal).
struct TerminalRun {
  int status = -1;        // exit status; -1 when it was still running at the timeout
  double elapsed = 0;     // seconds from its start to its exit
  int missing = -1;       // the first step whose expected text never came, -1 for none
  std::string seen;       // everything the terminal showed
};

// How RunOnTerminal connects the command: standard output is always the terminal.
struct TerminalOptions {
  bool inputIsTerminal = true;  // else standard input is /dev/null
  std::string errorFile;        // empty: standard error is the terminal, else this file
  int timeoutSeconds = 60;
};

// One step of a dialogue: wait for `expected` on the terminal, then type `answer`. A
// `meanwhile` shell command runs in the sandbox before the answer: another process acting
// while the command waits.
struct TerminalStep {
  std::string expected;
  std::string answer;
  std::string meanwhile = {};
};

// Runs kolvane with `arguments` in the sandbox on a new pseudo-terminal that is its
// controlling terminal, holding the dialogue of `steps`. Needs python3 (HasPeer).
TerminalRun RunOnTerminal(const CliSandbox& box, const std::vector<std::string>& arguments,
                          const std::vector<TerminalStep>& steps,
                          const TerminalOptions& options = {});

// Whether a peer program is installed.
bool HasPeer(const char* program);

// The program under test: $KOLVANE_PROGRAM (an installed copy) or the one just built.
std::string ProgramPath();
std::string ShellQuote(const std::string& text);

}  // namespace kolvane::cli_test
