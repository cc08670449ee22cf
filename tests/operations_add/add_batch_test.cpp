// The files of one AddFile call go into an open archive in one rewrite. What a host sees must
// not change for it: each case runs the same call twice from the same archive, once through
// AddFile and once through AddOperations::AddArgument (which brings each file in by a rewrite
// of its own), and compares the results, the events, what handlers read from the control
// meanwhile, and the archive's bytes.
#include <filesystem>

#include "control/control_test_access.h"
#include "operations/add_operations.h"
#include "operations_add/add_fixture.h"

namespace kolvane::testing {
namespace {

namespace fs = std::filesystem;

// What a handler does, at the `at`th file of the call (counted from 1).
enum class Reaction {
  None,
  SkipFile,         // Cancel in ZipPreprocessFile
  StopData,         // Cancel in the first Status
  CountEntries,     // FileCount in every ZipPreprocessFile, logged
  ListNames,        // Filename of the last entry in every ZipPreprocessFile, logged
  CloseInPreprocess,
  CloseInStatus,
  ReopenInStatus,   // OpenZip of the same archive
  RemoveEarlier,    // RemoveFile of the first added file in ZipPreprocessFile
};

struct Mode {
  const char* label;
  bool grow;
  bool replaceSameName;
};

struct Case {
  const char* label;
  Reaction reaction;
  int at;
};

// The outcome of one run: result or error, events, and the archive.
struct Outcome {
  std::string result;
  std::vector<std::string> log;
  std::string session;  // what the session reads after the call
  std::string bytes;
  std::vector<std::string> temps;
};

class AddBatchTest : public AddFixture, public ::testing::WithParamInterface<std::tuple<Mode, Case>> {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "arc");
    MakeFile("in/a.txt", SampleText(5000));
    MakeFile("in/b.bin", RandomBytes(7000, 3));
    MakeFile("in/empty.txt", "");
    MakeFile("in/sub/c.txt", SampleText(300));
    MakeFile("in/sub/d.bin", RandomBytes(2500, 4));
    MakeFile("in/z.txt", "last");
    // The archive to add to already holds a file of the same name as one added.
    const std::string base = Path("base.zip");
    control.SetBasePath(T(dir.path().string() + "/in"));
    ASSERT_EQ(control.CreateZip(T(base), T("kept")), 0);
    ASSERT_EQ(control.AddFile(T("sub/c.txt;z.txt"), T("old")), 0);
    control.Close();
    handler->log.clear();
  }

  // Runs `argument` on a copy of the base archive, through AddFile or AddArgument.
  Outcome Run(const std::string& argument, bool oneCall) {
    const Mode& mode = std::get<0>(GetParam());
    const Case& reaction = std::get<1>(GetParam());
    const std::string zip = Path(std::string("arc/") + (oneCall ? "call.zip" : "files.zip"));
    fs::copy_file(Path("base.zip"), zip, fs::copy_options::overwrite_existing);
    control.SetGrowInPlace(mode.grow);
    AddHostRules rules;
    rules.replaceSameName = mode.replaceSameName;
    AddOperations::SetHostRules(ControlTestAccess::OperationOf(control), rules);
    EXPECT_EQ(control.OpenZip(T(zip)), 0);
    handler->log.clear();

    int file = 0;
    bool stopped = false;
    handler->onPreprocess = [&](Text& name, Date&, int32_t&, Text&, int32_t& cancel) {
      ++file;
      stopped = false;
      if (reaction.reaction == Reaction::CountEntries)
        handler->log.push_back("count " + std::to_string(control.FileCount()));
      if (reaction.reaction == Reaction::ListNames) {
        const int32_t count = control.FileCount();
        handler->log.push_back("last " + A(control.Filename(count - 1)) + " of " +
                               std::to_string(count));
      }
      if (file != reaction.at) return;
      switch (reaction.reaction) {
        case Reaction::SkipFile: cancel = 1; break;
        case Reaction::CloseInPreprocess: control.Close(); break;
        case Reaction::RemoveEarlier:
          handler->log.push_back("remove " + std::to_string(control.RemoveFile(T("a.txt"))));
          break;
        default: break;
      }
      (void)name;
    };
    handler->onStatus = [&](int32_t, int32_t& cancel) {
      if (file != reaction.at || stopped) return;
      stopped = true;
      switch (reaction.reaction) {
        case Reaction::StopData: cancel = 1; break;
        case Reaction::CloseInStatus: control.Close(); break;
        case Reaction::ReopenInStatus: control.OpenZip(T(zip)); break;
        default: break;
      }
    };

    Outcome outcome;
    try {
      const Operation op = ControlTestAccess::OperationOf(control);
      const int32_t result = oneCall ? control.AddFile(T(argument), T("new"))
                                     : AddOperations::AddArgument(op, argument, "new");
      outcome.result = std::to_string(result);
    } catch (const AutomationError& error) {
      outcome.result = "error " + std::to_string(error.number());
    }
    handler->onPreprocess = nullptr;
    handler->onStatus = nullptr;
    outcome.log = handler->log;
    try {
      const int32_t count = control.FileCount();
      outcome.session = std::to_string(count) + " entries, the last " +
                        A(control.Filename(count - 1));
    } catch (const AutomationError& error) {
      outcome.session = "error " + std::to_string(error.number());
    }
    control.Close();
    outcome.bytes = ReadFileBytes(zip);
    outcome.temps = LeftoverTemps(dir.File("arc"));
    return outcome;
  }

  void ExpectSameForOneCall(const std::string& argument) {
    const Outcome files = Run(argument, false);
    const Outcome call = Run(argument, true);
    EXPECT_EQ(call.result, files.result);
    EXPECT_EQ(call.log, files.log);
    EXPECT_EQ(call.session, files.session);
    EXPECT_TRUE(call.bytes == files.bytes)
        << NamesOf(ReadArchive(Path("arc/call.zip"))).size() << " entries in one call, "
        << NamesOf(ReadArchive(Path("arc/files.zip"))).size() << " one at a time";
    EXPECT_TRUE(call.temps.empty());
    EXPECT_TRUE(files.temps.empty());
  }
};

// A folder, walked with its subfolder; a list naming files twice and one already there.
TEST_P(AddBatchTest, OneCallGivesWhatAddingTheFilesOneAtATimeGives) {
  ExpectSameForOneCall(".");
  ExpectSameForOneCall("a.txt;z.txt;sub/d.bin;a.txt;empty.txt;b.bin");
}

const Mode Modes[] = {
    {"Copy", false, false},
    {"CopyReplacing", false, true},
    {"Grow", true, false},
    {"GrowReplacing", true, true},
};

const Case Cases[] = {
    {"Plain", Reaction::None, 0},
    {"SkipSecond", Reaction::SkipFile, 2},
    {"StopSecondsData", Reaction::StopData, 2},
    {"CountInEveryPreprocess", Reaction::CountEntries, 0},
    {"LastNameInEveryPreprocess", Reaction::ListNames, 0},
    {"CloseAtThird", Reaction::CloseInPreprocess, 3},
    {"CloseInThirdsData", Reaction::CloseInStatus, 3},
    {"ReopenInThirdsData", Reaction::ReopenInStatus, 3},
    {"RemoveAtFourth", Reaction::RemoveEarlier, 4},
};

INSTANTIATE_TEST_SUITE_P(
    Reactions, AddBatchTest, ::testing::Combine(::testing::ValuesIn(Modes), ::testing::ValuesIn(Cases)),
    [](const ::testing::TestParamInfo<std::tuple<Mode, Case>>& info) {
      return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).label;
    });

// A password set by a handler part-way makes the later files encrypted, through the routes
// that encrypt: the files gathered before are in the archive before them, in order.
TEST_F(AddFixture, APasswordSetPartWayKeepsTheOrderOfTheFiles) {
  MakeFile("in/1.txt", "one");
  MakeFile("in/2.txt", "two");
  MakeFile("in/3.txt", "three");
  MakeFile("in/4.txt", "four");
  const std::string zip = Path("out.zip");
  control.SetBasePath(T(dir.path().string() + "/in"));
  ASSERT_EQ(control.CreateZip(T(zip), T("")), 0);
  ASSERT_EQ(control.AddFile(T("4.txt"), T("")), 0);
  control.Close();
  ASSERT_EQ(control.OpenZip(T(zip)), 0);
  int file = 0;
  handler->onPreprocess = [&](Text&, Date&, int32_t&, Text&, int32_t&) {
    if (++file == 3) control.SetPassword(T("pw"));  // read by the call for the next file
  };
  ASSERT_EQ(control.AddFile(T("1.txt;2.txt;3.txt;1.txt"), T("")), 0);
  EXPECT_EQ(control.FileCount(), 5);
  control.Close();
  const std::vector<StoredEntry> entries = ReadArchive(zip, "pw");
  EXPECT_EQ(NamesOf(entries), (std::vector<std::string>{"4.txt", "1.txt", "2.txt", "3.txt", "1.txt"}));
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[3].data, "three");
  EXPECT_EQ(entries[4].info.flags & FlagEncrypted, FlagEncrypted);
  EXPECT_EQ(entries[1].info.flags & FlagEncrypted, 0u);
  EXPECT_TRUE(LeftoverTemps(dir.path().string()).empty());
  EXPECT_TRUE(UnzipTests(zip, "pw"));
}

}  // namespace
}  // namespace kolvane::testing
