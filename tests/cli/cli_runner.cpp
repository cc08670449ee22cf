/*
 * Drives a command-line program through the shell from a temporary folder and gathers its exit
 * status and output. Each sandbox owns one folder, and commands, input and captured output all
 * pass through files in it. Words bound for the shell are single-quoted, while terminal sessions
 * are described in JSON for a Python helper, whose report is read back from the same folder.
 */
#include "cli_runner.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kolvane::cli_test {

std::string ProgramPath() {
  // A variable set to the empty string counts as unset, so the compiled-in path is used.
  const char* installed = std::getenv("KOLVANE_PROGRAM");
  return installed && *installed ? installed : KOLVANE_PROGRAM;
}

bool HasPeer(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string reopened: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

CliSandbox::CliSandbox() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kolvane-cli-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern holds the real folder name afterwards.
  m_folder = mkdtemp(pattern.data()) ? pattern : "";
}

CliSandbox::~CliSandbox() {
  std::error_code ignored;
  // A folder left without owner permissions could not be listed or emptied, so they are added back
  // before removal.
  std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(m_folder, ignored);
}

int CliSandbox::Shell(const std::string& command) const {
  // The parentheses keep the whole command behind the cd: with "a; b", b would otherwise run even
  // if the cd failed.
  int status = std::system(("cd " + ShellQuote(m_folder) + " && (" + command + ")").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RunResult CliSandbox::Run(const std::vector<std::string>& arguments,
                          const std::string& input) const {
  // Every run reuses the same three dot files, so results are read back before another run
  // overwrites them.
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
  // The temporary stream closes at the end of this statement, so a process started next sees all
  // the bytes.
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

namespace {

std::string JsonText(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace

TerminalRun RunOnTerminal(const CliSandbox& box, const std::vector<std::string>& arguments,
                          const std::vector<TerminalStep>& steps,
                          const TerminalOptions& options) {
  std::string session = "{\"argv\": [" + JsonText(ProgramPath());
  for (const std::string& argument : arguments) session += ", " + JsonText(argument);
  session += "], \"stdin\": ";
  session += options.inputIsTerminal ? "\"tty\"" : "\"null\"";
  session += ", \"stderr\": " +
             JsonText(options.errorFile.empty() ? "tty" : box.Path(options.errorFile));
  session += ", \"timeout\": " + std::to_string(options.timeoutSeconds) + ", \"steps\": [";
  for (size_t i = 0; i < steps.size(); ++i)
    session += (i ? ", [" : "[") + JsonText(steps[i].expected) + ", " +
               JsonText(steps[i].answer) +
               (steps[i].meanwhile.empty() ? "" : ", " + JsonText(steps[i].meanwhile)) + "]";
  session += "]}";
  box.WriteFile(".session.json", session);
  TerminalRun run;
  box.Shell("python3 " + ShellQuote(KOLVANE_PTY_SESSION) + " .session.json >.session.out");
  std::istringstream report(box.ReadFile(".session.out"));
  // With an empty report the extractions fail and the defaults stay: -1, 0 and -1.
  report >> run.status >> run.elapsed >> run.missing;
  run.seen = box.ReadFile(".session.json.seen");
  return run;
}

}  // namespace kolvane::cli_test
