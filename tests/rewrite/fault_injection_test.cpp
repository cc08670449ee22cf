// Every write, flush, rename and temporary-file creation that a rewrite reaches is made to
// fail in turn: each time the archive must be byte-for-byte as before, the documented result
// must come back, and no temporary file may remain.
#include "platform/fault_injection.h"

#include <functional>

#include <gtest/gtest.h>

#include "archive/write/encrypt_archive.h"
#include "archive/write/merge_archive.h"
#include "archive/write/remove_entry.h"
#include "rewrite/archive_builder.h"
#include "rewrite/rewrite_checks.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

using platform::FaultPoint;
using testing::BuildArchive;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

struct Operation {
  const char* label;
  // Runs the operation in `dir` on "archive.zip"; returns its result.
  std::function<int32_t(const testing::TempDir& dir)> run;
  int32_t failedTempResult;   // when no temporary file can be made
  int32_t failedWriteResult;  // when a write, flush or rename fails
};

struct FaultCase {
  Operation operation;
  FaultPoint point;
  const char* pointLabel;
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void TearDown() override { platform::ResetFaults(); }
};

TEST_P(FaultTest, EveryFailureLeavesTheArchiveAsItWas) {
  const FaultCase& fault = GetParam();
  testing::TempDir dir;
  std::string archive = dir.File("archive.zip");
  // Enough entries, with a stub and a gap, for several separate copies and writes.
  std::string before = BuildArchive(
      {{"a", std::string(70000, 'a')}, {"b", "bravo"}, {"c", "charlie", "", "", "", true}},
      {"stub", true, "", "comment"});
  WriteFileBytes(dir.File("source.zip"), BuildArchive({{"new", "entry"}}));
  WriteFileBytes(dir.File("plain.zip"), BuildArchive({{"secret", std::string(90000, 's')}}));
  const std::set<std::string> files = {"archive.zip", "plain.zip", "source.zip"};

  int failures = 0;
  for (int n = 1;; ++n) {
    WriteFileBytes(archive, before);
    platform::ResetFaults();
    platform::InjectFault(fault.point, n);
    int32_t result = fault.operation.run(dir);
    bool fired = platform::FaultPointCalls(fault.point) >= n;
    platform::ResetFaults();
    if (!fired) {
      EXPECT_EQ(result, 0) << "n = " << n;  // every step passed: the operation succeeds
      EXPECT_NE(ReadFileBytes(archive), before);
      break;
    }
    ++failures;
    int32_t expected = fault.point == FaultPoint::CreateTemp ? fault.operation.failedTempResult
                                                              : fault.operation.failedWriteResult;
    EXPECT_EQ(result, expected) << "n = " << n;
    EXPECT_EQ(ReadFileBytes(archive), before) << "n = " << n;
    EXPECT_EQ(testing::FilesIn(dir.path().string()), files) << "n = " << n;
  }
  EXPECT_GE(failures, 1);
}

const Operation Merge{"merge",
                      [](const testing::TempDir& dir) {
                        return ResultNumber(
                            MergeArchive(dir.File("archive.zip"), dir.File("source.zip")));
                      },
                      ResultNumber(IoError), ResultNumber(WriteFailed)};
const Operation Remove{"remove",
                       [](const testing::TempDir& dir) {
                         RemovalOutcome outcome;
                         return ResultNumber(RemoveEntry(dir.File("archive.zip"), "b", &outcome));
                       },
                       ResultNumber(RemoveCannotOpen), ResultNumber(RemoveCannotWrite)};
// The encryption pass writes its result over "archive.zip" as its destination.
const Operation Encrypt{"encrypt",
                        [](const testing::TempDir& dir) {
                          return ResultNumber(EncryptArchive(
                              dir.File("plain.zip"), dir.File("archive.zip"), "pw"));
                        },
                        ResultNumber(WriteFailed), ResultNumber(WriteFailed)};

std::vector<FaultCase> AllCases() {
  std::vector<FaultCase> cases;
  for (const Operation& operation : {Merge, Remove, Encrypt}) {
    cases.push_back({operation, FaultPoint::Write, "write"});
    cases.push_back({operation, FaultPoint::Flush, "flush"});
    cases.push_back({operation, FaultPoint::Rename, "rename"});
    cases.push_back({operation, FaultPoint::CreateTemp, "temp"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, FaultTest, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                           return std::string(info.param.operation.label) + "_" +
                                  info.param.pointLabel;
                         });

}  // namespace
}  // namespace kolvane
