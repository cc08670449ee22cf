// AddFile on several threads: the host sees exactly the serial run. Every event fires on the
// calling thread, in the serial order with the serial values; a handler that changes
// properties or cancels gets the serial result; the archive's bytes do not depend on the
// number of threads.
#include <thread>

#include "archive/codec/raw_deflater.h"
#include "operations_add/add_fixture.h"
#include "platform/file_system.h"

namespace kolvane::testing {
namespace {

// Every event with its values, and whether any fired off the calling thread.
class TraceHandler : public KolvaneEvents {
 public:
  std::vector<std::string> log;
  bool offThread = false;
  std::thread::id caller = std::this_thread::get_id();
  std::function<void(const std::string& name, int32_t& cancel)> onPreprocess;
  std::function<void(const std::string& name, int32_t progress, int32_t& cancel)> onStatus;

  void ZipPreprocessFile(Text& filename, Date&, int32_t& attributes, Text&,
                         int32_t& cancel) override {
    Note("Z " + A(filename) + " " + std::to_string(attributes));
    if (onPreprocess) onPreprocess(A(filename), cancel);
  }
  void Status(const Text& filename, int32_t progress, int32_t& cancel) override {
    Note("S " + A(filename) + " " + std::to_string(progress));
    if (onStatus) onStatus(A(filename), progress, cancel);
  }
  void OverallStatus(const Text& filename, int32_t progress, int32_t&) override {
    Note("O " + A(filename) + " " + std::to_string(progress));
  }

 private:
  void Note(std::string line) {
    offThread |= std::this_thread::get_id() != caller;
    log.push_back(std::move(line));
  }
};

struct AddRun {
  std::vector<std::string> events;
  std::string archive;
  bool offThread = false;
};

class AddThreadsTest : public AddFixture {
 protected:
  static std::string FileBytes(int i) {
    return SampleText(1000 + 37000 * i) + RandomBytes(500 * i, i);
  }
  AddThreadsTest() {
    // Small files of several sizes in two folders, and one file long enough to be
    // compressed in blocks.
    for (int i = 0; i < 12; ++i)
      MakeFile("tree/" + std::string(i % 2 ? "odd/" : "even/") + "file" + std::to_string(i),
               FileBytes(i));
    MakeFile("tree/big", SampleText(codec::WholeBufferLimit + 3 * codec::BlockSize + 12345));
  }

  // New bytes for file2, with the same time whenever it is written, so that runs compare.
  void Rewrite(const std::string& bytes) {
    MakeFile("tree/even/file2", bytes);
    ASSERT_TRUE(platform::SetLastWriteTime(Path("tree/even/file2"), {2004, 7, 15, 13, 45, 58}));
  }

  // AddFile of the whole tree into a new archive with `threads`; `meddle` lets the handler
  // change the level, the threads and the folder walk, rewrite a file about to be read, skip
  // a file, and cancel inside a small file and inside the big one once it is past the
  // whole-buffer limit.
  AddRun Add(int threads, bool meddle) {
    Rewrite(FileBytes(2));  // as it was before a meddling run
    CKolvaneCtrl adder;
    auto trace = std::make_shared<TraceHandler>();
    if (meddle) {
      trace->onPreprocess = [this, &adder](const std::string& name, int32_t& cancel) {
        if (name.ends_with("file0")) adder.SetCompressionLevel(1);
        if (name.ends_with("file2")) Rewrite(SampleText(80000) + "changed");
        if (name.ends_with("file4")) cancel = 1;
        if (name.ends_with("file6")) adder.SetThreads(adder.GetThreads() > 1 ? 2 : 1);
        if (name.ends_with("file8")) adder.SetCompressionLevel(9);
        if (name.ends_with("file10")) adder.SetProcessSubfolders(false);
      };
      trace->onStatus = [](const std::string& name, int32_t progress, int32_t& cancel) {
        if (name.ends_with("big") && progress >= 85) cancel = 1;
        if (name.ends_with("file6") && progress >= 50) cancel = 1;
      };
    }
    adder.Advise(trace);
    adder.SetThreads(threads);
    adder.SetBasePath(T(dir.path()));
    std::string zip = Path("out" + std::to_string(threads) + (meddle ? "m" : "") + ".zip");
    EXPECT_EQ(adder.CreateZip(T(zip), T("")), 0);
    EXPECT_EQ(adder.AddFile(T("tree"), T("")), 0);
    adder.Close();
    return {trace->log, ReadFileBytes(zip), trace->offThread};
  }
};

TEST_F(AddThreadsTest, EventsResultAndBytesAreTheSerialOnes) {
  for (bool meddle : {false, true}) {
    const AddRun serial = Add(1, meddle);
    ASSERT_GT(serial.events.size(), 1000u);
    EXPECT_FALSE(serial.offThread);
    for (int threads : {2, 6}) {
      const AddRun parallel = Add(threads, meddle);
      EXPECT_FALSE(parallel.offThread) << threads << (meddle ? ", meddling" : "");
      EXPECT_TRUE(parallel.events == serial.events) << threads << (meddle ? ", meddling" : "");
      EXPECT_TRUE(parallel.archive == serial.archive) << threads << (meddle ? ", meddling" : "");
    }
    // What the meddling handler asked for is what the archive holds.
    WriteFileBytes(Path("check.zip"), serial.archive);
    std::vector<StoredEntry> entries = ReadArchive(Path("check.zip"));
    std::vector<std::string> names = NamesOf(entries);
    bool hasSkipped = false, hasLateSubfolder = false;
    for (const StoredEntry& entry : entries) {
      EXPECT_EQ(entry.readResult, Ok) << entry.name;
      hasSkipped |= entry.name.ends_with("file4");
      hasLateSubfolder |= entry.name.ends_with("odd/file11");
      if (entry.name.ends_with("big")) {
        const uint64_t whole = codec::WholeBufferLimit + 3 * codec::BlockSize + 12345;
        EXPECT_EQ(entry.data.size() < whole, meddle);
        EXPECT_GT(entry.data.size(), uint64_t{codec::WholeBufferLimit});
      }
    }
    EXPECT_EQ(hasSkipped, !meddle);
    EXPECT_EQ(hasLateSubfolder, !meddle);
    if (PeerAvailable("unzip")) {
      EXPECT_TRUE(UnzipTests(Path("check.zip")));
    }
  }
}

}  // namespace
}  // namespace kolvane::testing
