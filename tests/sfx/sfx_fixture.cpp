/*
 * Builds the inputs of the self-extractor tests and runs the results, with shell commands for the
 * peers and the control for making programs. An archive comes from a generated Python script or
 * from zip, MakeProgram joins it to the stub, and RunProgram starts the program and collects its
 * status and output. Scripts, answers and output live in temporary folders of their own, so they
 * never appear in the folders a test inspects.
 */
#include "sfx/sfx_fixture.h"

#include <filesystem>
#include <sstream>

#include "kolvane/KolvaneCtrl.h"
#include "platform/platform.h"

namespace kolvane::testing {

namespace {

Text ToText(const std::string& path) { return platform::AnsiToText(path); }

}  // namespace

bool WriteArchiveWithPython(const std::string& path, const std::vector<NamedContent>& entries) {
  std::ostringstream script;
  // Names and data go into the script as hex digits, so quotes, line breaks and zero bytes need no
  // escaping: "a.txt" is written as 612e747874.
  script << "import zipfile\n"
         << "z = zipfile.ZipFile(bytes.fromhex('" << HexOf(path)
         << "').decode(), 'w', zipfile.ZIP_DEFLATED)\n";
  for (const NamedContent& entry : entries)
    script << "z.writestr(bytes.fromhex('" << HexOf(entry.name) << "').decode(), bytes.fromhex('"
           << HexOf(entry.content) << "'))\n";
  script << "z.close()\n";
  TempDir scriptFolder;
  std::string scriptFile = scriptFolder / "make.py";
  WriteFileBytes(scriptFile, script.str());
  return RunCommand("python3 " + ShellQuote(scriptFile)) == 0;
}

bool WriteEncryptedArchiveWithZip(const std::string& path, const std::string& sourceFolder,
                                  const std::vector<std::string>& names,
                                  const std::string& password) {
  // The command changes folder before zip starts, so a relative archive path would be taken from
  // sourceFolder.
  std::string command = "cd " + ShellQuote(sourceFolder) + " && zip -q -P " + ShellQuote(password) +
                        " " + ShellQuote(path);
  for (const std::string& name : names) command.append(" ").append(ShellQuote(name));
  return RunCommand(command) == 0;
}

int MakeProgram(const std::string& program, const std::string& archive) {
  CKolvaneCtrl control;
  return control.MakeSFX(ToText(program), ToText(archive));
}

ProgramRun RunProgram(const std::string& program, const std::string& arguments,
                      const std::string& workingFolder, const std::string& answers) {
  TempDir io;
  // The answers are a plain file: once they are used up, the program reads end of input instead of
  // waiting.
  WriteFileBytes(io / "answers", answers);
  ProgramRun run;
  run.status = RunCommand("cd " + ShellQuote(workingFolder) + " && " + ShellQuote(program) + " " +
                        arguments + " <" + ShellQuote(io / "answers") + " >" +
                        ShellQuote(io / "output") + " 2>&1");
  run.output = ReadFileBytes(io / "output");
  return run;
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}
}  // namespace kolvane::testing
