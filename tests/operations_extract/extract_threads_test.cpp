// ExtractFile of a pattern on several threads (the workers decode the entries ahead): the
// host sees exactly the serial run. Every event fires in the serial order with the serial
// values, a handler that cancels an entry, moves its destination or stops its data gets
// the serial result, a damaged entry fails as it does alone, and the files written do not
// depend on the number of threads.
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "control/control_errors.h"
#include "control/control_test_access.h"
#include "operations/decode_ahead.h"
#include "operations/extract_operations.h"
#include "operations/file_writers.h"
#include "operations_extract/extract_fixture.h"
#include "platform/fault_injection.h"

namespace kolvane::testing {
namespace {

namespace fs = std::filesystem;

struct ExtractRun {
  std::vector<std::string> events;
  int32_t result = 0;
  std::map<std::string, std::string> files;  // below the run's destination
  bool offThread = false;
};

class ExtractThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PeerAvailable("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed";
    const std::string source = folder_.File("src");
    // Files of many sizes (empty, a few bytes, several 64 KiB reads, random bytes that stay
    // stored) in three folders, and one of several hundred kilobytes.
    for (int i = 0; i < 48; ++i) {
      const std::string bytes = i % 7 == 3 ? RandomBytes(100 + 3000 * i, i)
                                           : SampleText(static_cast<size_t>(i * i * 97));
      fs::create_directories(source + "/d" + std::to_string(i % 3));
      WriteFileBytes(source + "/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt",
                     bytes);
    }
    WriteFileBytes(source + "/big.txt", SampleText(5 * 65536 + 777));
    ASSERT_TRUE(RunIn(source, "zip -q -r -X ../t.zip ."));
    archive_ = folder_.File("t.zip");
  }

  // Flips a byte in the middle of the data of the entry named `name`.
  void Damage(const std::string& name) {
    std::string bytes = ReadFileBytes(archive_);
    const size_t at = bytes.find(name);  // its local header's name comes first
    ASSERT_NE(at, std::string::npos);
    const size_t header = at - 30;
    auto u16 = [&](size_t p) {
      return static_cast<size_t>(static_cast<unsigned char>(bytes[p])) |
             static_cast<size_t>(static_cast<unsigned char>(bytes[p + 1])) << 8;
    };
    const size_t packed = u16(header + 18) | u16(header + 20) << 16;
    const size_t data = header + 30 + u16(header + 26) + u16(header + 28);
    ASSERT_GT(packed, 4u);
    bytes[data + packed / 2] = static_cast<char>(bytes[data + packed / 2] ^ 0x5a);
    WriteFileBytes(archive_, bytes);
  }

  // Changes the CRC-32 that both headers of the entry named `name` give its intact data.
  void DamageCrc(const std::string& name) {
    std::string bytes = ReadFileBytes(archive_);
    const size_t local = bytes.find(name);
    const size_t central = bytes.find(name, local + name.size());
    ASSERT_NE(central, std::string::npos);
    bytes[local - 30 + 14] = static_cast<char>(bytes[local - 30 + 14] ^ 1);
    bytes[central - 46 + 16] = static_cast<char>(bytes[central - 46 + 16] ^ 1);
    WriteFileBytes(archive_, bytes);
  }

  // ExtractFile(pattern) with `threads`; `meddle` cancels one entry in UnzipPreprocessFile,
  // moves another one's destination, tests another entry in the middle of one's data, and
  // stops the big file's data half-way.
  ExtractRun Extract(int threads, const std::string& pattern, bool meddle) {
    ExtractRun run;
    const std::string out = folder_.File("out" + std::to_string(threads) + (meddle ? "m" : ""));
    fs::remove_all(out);
    CKolvaneCtrl control;
    auto handler = std::make_shared<RecordingHandler>();
    const std::thread::id caller = std::this_thread::get_id();
    std::string current;
    bool nested = false;
    handler->thenUnzip = [&](Text& name, Date&, int32_t&, int32_t& cancel) {
      run.offThread |= std::this_thread::get_id() != caller;
      current = Ansi(name);
      if (!meddle) return;
      if (current.ends_with("/f4.txt")) cancel = 1;
      if (current.ends_with("/f5.txt")) name = Wide(out + "/moved/five.txt");
    };
    handler->thenStatus = [&](int32_t progress, int32_t& cancel) {
      run.offThread |= std::this_thread::get_id() != caller;
      if (meddle && current.ends_with("big.txt") && progress >= 50) cancel = 1;
      // Reading another entry ends this one's data, as it does on one thread.
      if (meddle && current.ends_with("/f9.txt") && !nested) {
        nested = true;
        control.TestFile(Wide("d0/f12.txt"));
      }
    };
    control.Advise(handler);
    control.SetThreads(threads);
    control.OpenZip(Wide(archive_));
    control.SetBasePath(Wide(out + "/"));
    try {
      run.result = control.ExtractFile(Wide(pattern));
    } catch (const AutomationError& error) {
      run.result = error.number();
    }
    run.events = handler->log;
    // Destinations differ by run: the events name them relative to it.
    for (std::string& event : run.events)
      for (size_t at; (at = event.find(out)) != std::string::npos;) event.replace(at, out.size(), "OUT");
    for (const auto& item : fs::recursive_directory_iterator(out))
      if (item.is_regular_file())
        run.files[fs::relative(item.path(), out).string()] = ReadFileBytes(item.path().string());
    return run;
  }

  void ExpectSameAtEveryThreadCount(const std::string& pattern, bool meddle) {
    const ExtractRun serial = Extract(1, pattern, meddle);
    ASSERT_FALSE(serial.files.empty());
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      const ExtractRun run = Extract(threads, pattern, meddle);
      EXPECT_FALSE(run.offThread);
      EXPECT_EQ(run.result, serial.result);
      EXPECT_EQ(run.events, serial.events);
      // Names only, should the bytes differ: they are too long to show.
      std::vector<std::string> differing;
      for (const auto& [name, bytes] : serial.files)
        if (!run.files.contains(name) || run.files.at(name) != bytes) differing.push_back(name);
      for (const auto& item : run.files)
        if (!serial.files.contains(item.first)) differing.push_back(item.first);
      EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
    }
  }

  TempDir folder_;
  std::string archive_;
};

TEST_F(ExtractThreadsTest, EveryEntryComesOutAsOnOneThread) {
  ExpectSameAtEveryThreadCount("*", false);
  const ExtractRun run = Extract(4, "*", false);
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(run.files.at("big.txt") == SampleText(5 * 65536 + 777));
  EXPECT_TRUE(run.files.at("d1/f10.txt") == RandomBytes(100 + 3000 * 10, 10));
}

TEST_F(ExtractThreadsTest, HandlersThatCancelMoveOrStopGetTheSerialResult) {
  ExpectSameAtEveryThreadCount("*", true);
  const ExtractRun run = Extract(8, "*", true);
  EXPECT_EQ(run.files.count("d1/f4.txt"), 0u);
  EXPECT_EQ(run.files.count("d2/f5.txt"), 0u);
  EXPECT_TRUE(run.files.at("moved/five.txt") == SampleText(5 * 5 * 97));
}

TEST_F(ExtractThreadsTest, ADamagedEntryFailsAsOnOneThread) {
  DamageCrc("d0/f33.txt");
  Damage("big.txt");
  ExpectSameAtEveryThreadCount("*", false);
  ExpectSameAtEveryThreadCount("d0/*", true);
  EXPECT_NE(Extract(8, "*", false).result, 0);
}

// The command line's way of extracting: ExtractEntryAt entry by entry with one destination,
// the files of the entries decoded ahead made by the workers (ExtractionContext::files).
// Each entry's outcome is what it returned or raised or, for a file the workers made, how
// the making failed: the same as one thread gives, for a failure on a worker too.
class DetachedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PeerAvailable("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed";
    source_ = folder_.File("src");
    for (int i = 0; i < 12; ++i) {
      fs::create_directories(source_ + "/d" + std::to_string(i % 2));
      WriteFileBytes(source_ + "/d" + std::to_string(i % 2) + "/f" + std::to_string(i) + ".txt",
                     SampleText(static_cast<size_t>(1000 + i * 9000)));
    }
  }

  struct Run {
    std::vector<std::string> outcomes;  // per entry: "0", or the error's number and text
    std::map<std::string, std::string> files;
  };

  // Extracts every entry of `archive` to `out` (after `prepare` made what stands there) on
  // `threads`, with the write fault armed at `failingWrite` (0: none).
  Run Extract(const std::string& archive, int threads, const std::string& out,
              const std::function<void(const std::string&)>& prepare, int failingWrite) {
    fs::remove_all(out);
    fs::create_directories(out);
    prepare(out);
    Run run;
    CKolvaneCtrl control;
    control.SetThreads(threads);
    control.OpenZip(Wide(archive));
    control.SetBasePath(Wide(out + "/"));
    const Operation op = ControlTestAccess::OperationOf(control);
    const int32_t count = control.FileCount();
    std::vector<PlannedEntry> planned;
    for (int32_t index = 0; index < count; ++index) {
      FoundEntry entry;
      uint64_t offset = 0;
      EXPECT_TRUE(ExtractOperations::EntryRecordAt(op, index, &entry, &offset));
      if (!IsFolderEntry(entry)) planned.push_back({index, entry.info.uncompressedSize});
    }
    ExtractionContext context;
    std::unique_ptr<DecodeAhead> ahead;
    std::unique_ptr<FileWriters> files;
    if (threads > 1) {
      ahead = ExtractOperations::PlanDecoding(op, planned, true);
      files = ExtractOperations::PlanFileWriters(op);
      EXPECT_TRUE(ahead && files);
      context.ahead = ahead.get();
      context.files = files.get();
    }
    platform::ResetFaults();
    if (failingWrite > 0) platform::InjectFault(platform::FaultPoint::Write, failingWrite);
    for (int32_t index = 0; index < count; ++index) {
      std::string outcome;
      try {
        outcome = std::to_string(ExtractOperations::ExtractEntryAt(op, index, context));
        int32_t number = 0;
        std::string description;
        if (ExtractOperations::FileWriteError(context.lastFile, &number, &description))
          outcome = std::to_string(number) + " " + description;
      } catch (const AutomationError& error) {
        outcome = std::to_string(error.number() & 0xffff) + " " + Ansi(error.description());
      }
      run.outcomes.push_back(ExtractOperations::StoredNameAt(op, index) + ": " + outcome);
    }
    if (files) files->WaitAll();
    platform::ResetFaults();
    context.folder.Close();
    for (const auto& item : fs::recursive_directory_iterator(out))
      if (!item.is_directory())
        run.files[fs::relative(item.path(), out).string()] = ReadFileBytes(item.path().string());
    return run;
  }

  TempDir folder_;
  std::string source_;
};

TEST_F(DetachedFilesTest, AFileThatCannotBeMadeOnAWorkerFailsAsOnOneThread) {
  // The file whose making fails: a folder stands at its name, or its only write fails (every
  // other file is empty, so the fault's count reaches it on any thread).
  struct Case {
    const char* name;
    bool onlyVictimHasData;
    int failingWrite;
    const char* expected;  // in the victim's outcome
  };
  const Case cases[] = {
      {"a folder at the file's name", false, 0, "Is a directory"},
      {"a failed write", true, 1, TextWriteError},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    if (test.onlyVictimHasData)
      for (int i = 0; i < 12; ++i)
        if (i != 7)
          WriteFileBytes(source_ + "/d" + std::to_string(i % 2) + "/f" + std::to_string(i) + ".txt",
                         "");
    const std::string archive = folder_.File(std::string("t") + std::to_string(test.failingWrite) + ".zip");
    ASSERT_TRUE(RunIn(source_, "zip -q -r -X " + archive + " ."));
    const auto prepare = [&](const std::string& out) {
      if (test.failingWrite == 0) fs::create_directories(out + "/d1/f7.txt/inside");
    };
    const Run serial = Extract(archive, 1, folder_.File("one"), prepare, test.failingWrite);
    const std::string victim = ::testing::PrintToString(serial.outcomes);
    EXPECT_NE(victim.find(std::string("d1/f7.txt: ") + std::to_string(test.failingWrite == 0
                                                                          ? ErrorOutputFile & 0xffff
                                                                          : ErrorDeviceIo & 0xffff)),
              std::string::npos)
        << victim;
    EXPECT_NE(victim.find(test.expected), std::string::npos) << victim;
    EXPECT_EQ(serial.files.count("d1/f7.txt"), 0u);
    EXPECT_TRUE(serial.files.at("d0/f6.txt") == ReadFileBytes(source_ + "/d0/f6.txt"));
    for (int threads : {2, 8}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      const Run run = Extract(archive, threads, folder_.File("many"), prepare, test.failingWrite);
      EXPECT_EQ(run.outcomes, serial.outcomes);
      // No temporary file stays, and every other file is whole.
      EXPECT_EQ(run.files, serial.files);
    }
  }
}
}  // namespace
}  // namespace kolvane::testing
