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

// Whether a peer program is installed.
bool HasPeer(const char* program);

// The program under test: $KOLVANE_PROGRAM (an installed copy) or the one just built.
std::string ProgramPath();
std::string ShellQuote(const std::string& text);

}  // namespace kolvane::cli_test
