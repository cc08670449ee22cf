/*
 * Runs a command through the shell with its standard input and output redirected to files in a
 * scratch directory, then reads the output back from there.
 */
#include "support/program_output.h"

#include "support/test_files.h"

namespace kolvane::testing {

int RunProgram(const std::vector<std::string>& arguments, std::string* output,
               const std::string& input) {
  TempDir scratch;
  const std::string inputPath = scratch.File("stdin");
  const std::string outputPath = scratch.File("stdout");
  WriteFileBytes(inputPath, input);
  std::string command;
  // Quoting each argument separately keeps spaces and shell characters inside it.
  for (const std::string& argument : arguments) command += ShellQuote(argument) + " ";
  command.append("<").append(ShellQuote(inputPath)).append(" >").append(ShellQuote(outputPath));
  command.append(" 2>/dev/null");
  int status = RunCommand(command);
  if (output != nullptr) *output = ReadFileBytes(outputPath);
  return status;
}

}  // namespace kolvane::testing
