/*
 * Gives each test a temporary folder of its own and runs shell commands in it through std::system.
 * Run writes the input to a hidden file, quotes the program's path and arguments into one command
 * line, has Shell execute it with all three standard streams redirected, and reads both output
 * files back. A later Run in the same sandbox overwrites those files.
 */
#include "cli_runner.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kolvane::cli_test {

std::string ProgramPath() {
  const char* installed = std::getenv("KOLVANE_PROGRAM");
  return installed && *installed ? installed : KOLVANE_PROGRAM;
}

bool HasPeer(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped one
  // and reopens it.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

CliSandbox::CliSandbox() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kolvane-cli-XXXXXX").string();
  m_folder = mkdtemp(pattern.data()) ? pattern : "";
}

CliSandbox::~CliSandbox() {
  std::error_code ignored;
  // Removing the folder's entries needs write and search permission on it, so the owner's rights
  // are restored first.
  std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(m_folder, ignored);
}

int CliSandbox::Shell(const std::string& command) const {
  int status = std::system(("cd " + ShellQuote(m_folder) + " && (" + command + ")").c_str());
  // The wait status is not the exit code itself; a shell that did not exit normally gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RunResult CliSandbox::Run(const std::vector<std::string>& arguments,
                          const std::string& input) const {
  WriteFile(".stdin", input);
  std::string command = ShellQuote(ProgramPath());
  for (const std::string& argument : arguments) command.append(" ").append(ShellQuote(argument));
  command += " <.stdin >.stdout 2>.stderr";
  RunResult result;
  result.status = Shell(command);
  result.out = ReadFile(".stdout");
  result.err = ReadFile(".stderr");
  return result;
}

void CliSandbox::WriteFile(const std::string& name, const std::string& bytes) const {
  std::filesystem::path path = Path(name);
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string CliSandbox::ReadFile(const std::string& name) const {
  std::ifstream file(Path(name), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool CliSandbox::Exists(const std::string& name) const {
  return std::filesystem::exists(Path(name));
}

}  // namespace kolvane::cli_test
