// Lookup by name in a large directory: 1,000 named entries of a 60,000-entry archive, each
// extracted by its name, against Python's zipfile extracting the same names from the same
// archive. Both sides are timed from opening the archive to the last entry written, inside
// their own process (Python's interpreter start is not counted); the destination is emptied
// between runs, untimed. Throughput is the bytes of the 1,000 entries per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/write/archive_writer.h"
#include "bench_corpus.h"
#include "kolvane/KolvaneCtrl.h"
#include "platform/platform.h"

namespace kolvane::bench {
namespace {

namespace fs = std::filesystem;

constexpr int EntryCount = 60000;
constexpr int SoughtCount = 1000;

// Shared by both benchmarks and filled once by Made(). sought and namesFile hold the same names in
// the same order, so both sides do the same lookups.
struct LookupArchive {
  fs::path root;
  std::string archive;
  std::string namesFile;  // the sought names, one a line
  std::string script;     // the Python side
  std::vector<std::string> sought;
  // Uncompressed bytes of the sought entries, extracted once per iteration; the throughput figures
  // are computed from it.
  size_t soughtBytes = 0;
  ~LookupArchive() {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root, error);
  }
};

// Entry 12345 becomes src/module024/part345/file12345.py, so the 60,000 entries spread over 120
// modules of 500 parts, one file in each. The index keeps names unique, and they must stay free of
// spaces because the Python script splits its list on whitespace.
std::string EntryName(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "src/module%03d/part%03d/file%05d.py", i / 500, i % 500, i);
  return name;
}

// Source-like text of 300 to 2,000 bytes, different for every entry.
std::string EntryText(int i, std::mt19937& random) {
  static const char* words[] = {"def", "return", "self", "import", "value", "index", "name",
                                "for", "in", "if", "else", "class", "None", "True", "data"};
  std::string text = "# file " + std::to_string(i) + "\n";
  // The loop ends with the first word that reaches length, so a text can overrun it by up to 10
  // bytes: one byte short, then "return" and a five-byte line break.
  const size_t length = 300 + random() % 1700;
  while (text.size() < length) {
    // 15 is the number of words in the table; change the two together.
    text += words[random() % 15];
    text += random() % 8 == 0 ? "\n    " : " ";
  }
  return text;
}

const LookupArchive& Made() {
  static const LookupArchive* made = [] {
    auto* archive = new LookupArchive;
    std::string scratch = MakeScratchPath();
    archive->root = scratch + ".lookup";
    // MakeScratchPath leaves an empty file under the plain name; only the folder with the suffix
    // is used from here on.
    RemoveScratch(scratch);
    fs::create_directories(archive->root);
    archive->archive = (archive->root / "large-directory.zip").string();
    archive->namesFile = (archive->root / "names.txt").string();
    archive->script = (archive->root / "extract_named.py").string();

    // The seed is fixed so that runs are comparable. The same generator feeds the texts and then
    // the shuffle, so a change to EntryText also changes which names are sought.
    std::mt19937 random(20240601);
    std::vector<size_t> sizes;
    ArchiveWriter* writer = ArchiveWriter::Open(archive->archive);
    CalendarTime time;
    time.year = 2024;
    time.day = 1;
    // A null writer skips the loop and is reported by the check after it.
    for (int i = 0; writer != nullptr && i < EntryCount; ++i) {
      const std::string text = EntryText(i, random);
      // Pushed in entry order, so sizes[i] belongs to entry i; the sum of sought bytes relies on
      // this.
      sizes.push_back(text.size());
      if (writer->OpenEntry({.name = EntryName(i).c_str(),
                             .time = time,
                             .externalAttributes = 0x20,
                             .method = MethodDeflated,
                             .level = 6}) != Ok ||
          writer->WriteEntryData(text.data(), static_cast<uint32_t>(text.size())) != Ok ||
          writer->CloseEntry() != Ok) {
        std::fprintf(stderr, "writing the archive failed\n");
        std::exit(1);
      }
    }
    if (writer == nullptr || ArchiveWriter::Close(writer, nullptr) != Ok) {
      std::fprintf(stderr, "writing the archive failed\n");
      std::exit(1);
    }

    std::vector<int> numbers(EntryCount);
    for (int i = 0; i < EntryCount; ++i) numbers[i] = i;
    // Taking the first 1,000 of a full shuffle gives distinct entries, in an order unrelated to
    // the directory's.
    std::shuffle(numbers.begin(), numbers.end(), random);
    std::ofstream names(archive->namesFile);
    for (int i = 0; i < SoughtCount; ++i) {
      archive->sought.push_back(EntryName(numbers[i]));
      archive->soughtBytes += sizes[numbers[i]];
      names << archive->sought.back() << "\n";
    }
    // The names are read before the clock starts, and the only output is the elapsed seconds,
    // which BM_PythonZipfileNamed parses.
    std::ofstream(archive->script) << "import sys, time, zipfile\n"
                                      "names = open(sys.argv[2]).read().split()\n"
                                      "start = time.perf_counter()\n"
                                      "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                                      "    for name in names:\n"
                                      "        z.extract(name, sys.argv[3])\n"
                                      "print(time.perf_counter() - start)\n";
    // The handler reads the static pointer at exit, by which time this initializer has returned
    // and set it.
    std::atexit([] { delete made; });
    return archive;
  }();
  return *made;
}

fs::path Destination() { return Made().root / "out"; }

void FreshDestination() {
  fs::remove_all(Destination());
  fs::create_directories(Destination());
}

void BM_ExtractNamedEntries(benchmark::State& state) {
  const LookupArchive& made = Made();
  std::vector<Text> names;
  // Converted ahead of the loop, so the conversion stays out of the measured time, like the
  // script's reading of its list.
  for (const std::string& name : made.sought) names.push_back(platform::AnsiToText(name));
  for (auto _ : state) {
    FreshDestination();
    const auto start = std::chrono::steady_clock::now();
    // A new control each time makes every iteration pay for opening the archive again.
    CKolvaneCtrl control;
    control.OpenZip(platform::AnsiToText(made.archive));
    control.SetBasePath(platform::AnsiToText(Destination().string()));
    for (const Text& name : names) {
      if (control.ExtractFile(name) != 0) state.SkipWithError("extraction failed");
    }
    control.Close();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(state.iterations() * made.soughtBytes);
  fs::remove_all(Destination());
}

void BM_PythonZipfileNamed(benchmark::State& state) {
  const LookupArchive& made = Made();
  const std::string command = "python3 '" + made.script + "' '" + made.archive + "' '" +
                              made.namesFile + "' '" + Destination().string() + "'";
  for (auto _ : state) {
    FreshDestination();
    FILE* output = popen(command.c_str(), "r");
    double seconds = 0;
    if (output == nullptr || std::fscanf(output, "%lf", &seconds) != 1) seconds = 0;
    // Short-circuiting keeps pclose away from a null pipe, while a pipe whose output did not parse
    // is still closed. A nonzero exit status rejects the run even if a time was printed.
    if (output == nullptr || pclose(output) != 0 || seconds <= 0) {
      state.SkipWithError("python3 zipfile failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(state.iterations() * made.soughtBytes);
  fs::remove_all(Destination());
}

// Manual time makes the library count just what SetIterationTime reports, so emptying the
// destination is left out of the result and of the one-second minimum.
BENCHMARK(BM_ExtractNamedEntries)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PythonZipfileNamed)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace kolvane::bench
