// Handlers that end or replace the session while a method is reading or writing through it:
// the method must notice and stop using the reader or writer it had (checked under ASan).
#include <gtest/gtest.h>

#include <memory>

#include "control/control_test_access.h"
#include "platform/platform.h"
#include "support/function_events.h"
#include "support/program_output.h"
#include "support/raw_zip.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using Access = ControlTestAccess;
using testing::FunctionEvents;

Text T(const std::string& bytes) { return platform::AnsiToText(bytes); }

// The reactions a handler may have: end the session, or open another archive in its place.
enum class Reaction { Close, ReopenSame, OpenOther };

class Reentrancy : public ::testing::TestWithParam<Reaction> {
 protected:
  void SetUp() override {
    archive = folder.File("big.zip");
    other = folder.File("other.zip");
    testing::WriteFileBytes(archive, testing::BuildRawZip({{"big.txt", std::string(5000, 'b')},
                                                           {"small.txt", "small"}}));
    testing::WriteFileBytes(other, testing::BuildRawZip({{"x", "x"}}));
    control.OpenZip(T(archive));
    handler = std::make_shared<FunctionEvents>();
    control.Advise(handler);
  }
  // Runs the reaction once, at the first event it is called from.
  void React() {
    if (reacted++) return;
    switch (GetParam()) {
      case Reaction::Close: control.Close(); break;
      case Reaction::ReopenSame: control.OpenZip(T(archive)); break;
      case Reaction::OpenOther: control.OpenZip(T(other)); break;
    }
  }
  // Whatever the method made of it, the control is usable afterwards.
  void ExpectUsable() {
    EXPECT_GE(reacted, 1);  // the handler ran (the method may go on calling it)
    EXPECT_EQ(control.Close(), 0);
    control.OpenZip(T(archive));
    EXPECT_EQ(control.Filename(1), u"small.txt");
  }
  // A call that may end with an automation error once its session is gone.
  template <typename Call>
  void Run(Call call) {
    try {
      call();
    } catch (const AutomationError&) {
    }
  }
  testing::TempDir folder;
  std::string archive, other;
  CKolvaneCtrl control;
  std::shared_ptr<FunctionEvents> handler;
  int reacted = 0;
};

TEST_P(Reentrancy, TestFileStatusHandler) {
  handler->onStatus = [&](const Text&, int32_t, int32_t&) { React(); };
  Run([&] { control.TestFile(u"big.txt"); });
  ExpectUsable();
}

TEST_P(Reentrancy, ExtractToMemoryDataInHandler) {
  handler->onDataIn = [&](const Text&, int32_t, const Text&, int32_t&, int32_t) { React(); };
  Run([&] { control.ExtractToMemory(u"big.txt"); });
  ExpectUsable();
}

TEST_P(Reentrancy, ExtractFileHandlers) {
  control.SetBasePath(T(folder.path().string()));
  handler->onUnzipPreprocessFile = [&](Text&, Date&, int32_t&, int32_t&) { React(); };
  Run([&] { control.ExtractFile(u"*.txt"); });
  ExpectUsable();
  reacted = 0;
  handler->onUnzipPreprocessFile = nullptr;
  handler->onOverallStatus = [&](const Text&, int32_t, int32_t&) { React(); };
  Run([&] { control.ExtractFile(u"big.txt"); });
  ExpectUsable();
}

TEST_P(Reentrancy, AddFileHandlers) {
  const std::string source = folder.File("add.txt");
  testing::WriteFileBytes(source, std::string(6000, 'a'));
  for (int round = 0; round < 2; ++round) {
    reacted = 0;
    handler->onZipPreprocessFile = nullptr;
    handler->onStatus = nullptr;
    if (round == 0)
      handler->onZipPreprocessFile = [&](Text&, Date&, int32_t&, Text&, int32_t&) { React(); };
    else
      handler->onStatus = [&](const Text&, int32_t, int32_t&) { React(); };
    Run([&] { control.AddFile(T(source), u""); });
    ExpectUsable();
  }
  // Whatever happened, the archive on disk is sound.
  if (testing::PeerAvailable("python3")) {
    std::string result;
    ASSERT_EQ(testing::RunProgram({"python3", "-c",
                                   "import sys, zipfile\n"
                                   "print(zipfile.ZipFile(sys.argv[1]).testzip())",
                                   archive},
                                  &result),
              0);
    EXPECT_EQ(result, "None\n");
  }
}

TEST_P(Reentrancy, AddFileFromMemoryGetDataHandler) {
  const std::string created = folder.File("created.zip");
  control.CreateZip(T(created), u"");
  int calls = 0;
  handler->onGetData = [&](const Text&, Text& data, int32_t& endOfFile) {
    data = u"abc";
    if (++calls == 1) React();
    if (calls >= 3) endOfFile = -1;
  };
  Run([&] { control.AddFileFromMemory(u"mem.txt", 9, 37057.5, 0x20, u""); });
  ExpectUsable();
}

INSTANTIATE_TEST_SUITE_P(Reactions, Reentrancy,
                         ::testing::Values(Reaction::Close, Reaction::ReopenSame,
                                           Reaction::OpenOther));

}  // namespace
}  // namespace kolvane
