// The file operands of create and add are names, as zip, 7zz and bsdtar take them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.h"

namespace kolvane::cli_test {
namespace {

class CliOperands : public ::testing::Test {
 protected:
  // The entry names of `archive` in the order Python's zipfile reads them, one a line.
  std::string Names(const std::string& archive) const {
    box.Shell("python3 -c 'import zipfile,sys\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): "
              "print(n)' " + archive + " > names.out");
    return box.ReadFile("names.out");
  }
  CliSandbox box;
};

// ';', '*', '?', a backslash and spaces are part of a name: nothing else is added, and a
// name that is not there is missing, never a pattern that matched nothing.
TEST_F(CliOperands, AnOperandIsOneLiteralName) {
  for (const char* name : {"x; y.txt", "x", "y.txt", "what?.txt", "whatX.txt", "star*.txt",
                           "starry.txt", "back\\slash", " spaced "})
    box.WriteFile(name, std::string(name) + "\n");
  box.WriteFile("odd*folder/inside.txt", "in\n");
  struct Case {
    std::vector<std::string> operands;
    std::string names;
  } cases[] = {
      {{"x; y.txt"}, "x; y.txt\n"},
      {{"what?.txt"}, "what?.txt\n"},
      {{"star*.txt", "back\\slash"}, "star*.txt\nback\\slash\n"},
      {{" spaced "}, " spaced \n"},
      {{"odd*folder"}, "odd*folder/inside.txt\n"},
      {{"./x"}, "x\n"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.operands[0]);
    std::vector<std::string> arguments = {"create", "a.zip"};
    arguments.insert(arguments.end(), one.operands.begin(), one.operands.end());
    arguments.push_back("-q");
    RunResult created = box.Run(arguments);
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(Names("a.zip"), one.names);
    if (HasPeer("zip")) {
      std::string command = "rm -f z.zip && zip -qrD z.zip";
      for (const std::string& operand : one.operands) command += " " + ShellQuote(operand);
      ASSERT_EQ(box.Shell(command), 0);
      EXPECT_EQ(Names("z.zip"), one.names) << "zip (without folder entries) stores these names";
    }
  }

  box.Shell("rm -f x y.txt");
  RunResult missing = box.Run({"create", "m.zip", "x", "nothing?", "-q"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "kolvane: x: no such file\nkolvane: nothing?: no such file\n"
            "kolvane: Nothing to do: no file was added; m.zip was not created (1)\n");
  EXPECT_FALSE(box.Exists("m.zip"));
}

// Patterns are the shell's to expand, or --include's to apply below the folders named.
TEST_F(CliOperands, IncludeTakesOnlyTheNamesItMatches) {
  box.WriteFile("in/a.txt", "a\n");
  box.WriteFile("in/sub/b.txt", "b\n");
  box.WriteFile("in/sub/c.log", "c\n");
  ASSERT_EQ(box.Run({"create", "i.zip", "in", "-i", "*.txt", "-q"}).status, 0);
  EXPECT_EQ(Names("i.zip"), "in/a.txt\nin/sub/b.txt\n");
  ASSERT_EQ(box.Run({"add", "i.zip", "in", "-i", "*.log", "-i", "*/a.txt", "-x", "*/a*", "-q"})
                .status, 0);
  EXPECT_EQ(Names("i.zip"), "in/a.txt\nin/sub/b.txt\nin/sub/c.log\n");
}

// An archive made inside the folder it archives holds neither itself, its old version, its
// lock nor its temporary files, and the command says it left the archive out; as zip and
// bsdtar do.
TEST_F(CliOperands, TheArchiveIsNeverAddedToItself) {
  box.WriteFile("s/a", "a\n");
  const std::string run = "cd s && " + ShellQuote(ProgramPath());
  ASSERT_EQ(box.Shell(run + " create self.zip . -q 2>../err"), 0) << box.ReadFile("err");
  EXPECT_EQ(Names("s/self.zip"), "a\n");
  struct Step {
    const char* command;
    const char* skipped;  // what the command reports as the archive itself
  } steps[] = {
      {" create self.zip . -q", "self.zip"},
      {" add self.zip . -q", "self.zip"},
      {" add self.zip . -q -g", "self.zip"},
      {" add ./self.zip ./. -q", "self.zip"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    EXPECT_EQ(box.Shell(run + step.command + " 2>../err"), 0) << box.ReadFile("err");
    EXPECT_EQ(box.ReadFile("err"),
              "kolvane: " + std::string(step.skipped) + ": skipped, it is the archive itself\n");
    EXPECT_EQ(Names("s/self.zip"), "a\n");
  }
  // Through a link to it, the archive is still itself, by either name.
  ASSERT_EQ(box.Shell("cd s && ln -s self.zip link.zip"), 0);
  EXPECT_EQ(box.Shell(run + " add link.zip . -q 2>../err"), 0) << box.ReadFile("err");
  EXPECT_EQ(box.ReadFile("err"), "kolvane: link.zip: skipped, it is the archive itself\n"
                                 "kolvane: self.zip: skipped, it is the archive itself\n");
  EXPECT_EQ(Names("s/self.zip"), "a\n");

  if (HasPeer("zip")) {
    ASSERT_EQ(box.Shell("cd s && rm link.zip && zip -qr z.zip . && zip -qr z.zip ."), 0);
    EXPECT_EQ(Names("s/z.zip"), "self.zip\na\n") << "zip leaves out only its own archive";
  }
}

}  // namespace
}  // namespace kolvane::cli_test
