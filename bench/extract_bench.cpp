// Extraction and testing throughput against their floors, on archives that zip -r -6 made of
// the benchmark corpus: one of a folder tree (thousands of files) and one of a few large
// files. Measured in the same run on the same archives: one ExtractFile("*") call against
// `unzip -q` and `bsdtar -xf`; TestFile of every entry against raw inflate + CRC-32 of the
// same entries held in memory (and `unzip -tq` for reference). No event handler connected.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench_corpus.h"
#include "kolvane/KolvaneCtrl.h"
#include "platform/platform.h"

namespace kolvane::bench {
namespace {

namespace fs = std::filesystem;

constexpr int LargeFileCount = 4;

struct Archives {
  fs::path root;
  std::vector<std::string> deflated[2];  // per set: each file's raw deflate stream, level 6
  std::vector<size_t> sizes[2];          // per set: each file's size
  ~Archives() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

const char* SetName(int set) { return set == 0 ? "tree" : "large"; }

std::string Deflate(const char* data, size_t size) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string output(deflateBound(&stream, size), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reinterpret_cast<Bytef*>(output.data());
  stream.avail_out = static_cast<uInt>(output.size());
  deflate(&stream, Z_FINISH);
  output.resize(stream.total_out);
  deflateEnd(&stream);
  return output;
}

void WriteSetFile(Archives& made, int set, const fs::path& path, const char* data, size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(data, static_cast<std::streamsize>(size));
  made.deflated[set].push_back(Deflate(data, size));
  made.sizes[set].push_back(size);
}

// The corpus as files on disk, zipped by zip -r -6 into tree.zip and large.zip, once.
const Archives& Made() {
  static const Archives* archives = [] {
    auto* made = new Archives;
    std::string scratch = MakeScratchPath();
    made->root = scratch + ".x";
    RemoveScratch(scratch);
    const Corpus& corpus = BenchCorpus();
    for (size_t i = 0; i < corpus.files.size(); ++i) {
      const CorpusFile& file = corpus.files[i];
      fs::path path = made->root / "tree" / ("group" + std::to_string(i / 256)) /
                      (std::to_string(i) + "-" + fs::path(file.name).filename().string());
      WriteSetFile(*made, 0, path, corpus.bytes.data() + file.offset, file.size);
    }
    const size_t part = corpus.bytes.size() / LargeFileCount + 1;
    for (size_t offset = 0; offset < corpus.bytes.size(); offset += part) {
      fs::path path = made->root / "large" / ("part" + std::to_string(offset / part));
      WriteSetFile(*made, 1, path, corpus.bytes.data() + offset,
                   std::min(part, corpus.bytes.size() - offset));
    }
    for (int set = 0; set < 2; ++set) {
      const std::string command = "cd '" + made->root.string() + "' && zip -r -6 -q " +
                                  SetName(set) + ".zip " + SetName(set);
      if (std::system(command.c_str()) != 0) {
        fprintf(stderr, "zip failed\n");
        std::exit(1);
      }
    }
    std::atexit([] { delete archives; });
    return made;
  }();
  return *archives;
}

std::string ArchivePath(int set) {
  return (Made().root / (std::string(SetName(set)) + ".zip")).string();
}
fs::path Destination() { return Made().root / "out"; }

// Runs the body once per iteration into an empty destination; clearing it is not timed.
template <typename Body>
void ExtractRuns(benchmark::State& state, Body body) {
  const int set = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(Destination());
    fs::create_directories(Destination());
    state.ResumeTiming();
    if (!body(set)) state.SkipWithError("extraction failed");
  }
  state.SetBytesProcessed(state.iterations() * BenchCorpus().bytes.size());
  fs::remove_all(Destination());
}

void BM_ExtractFile(benchmark::State& state) {
  ExtractRuns(state, [](int set) {
    CKolvaneCtrl control;
    control.OpenZip(platform::AnsiToText(ArchivePath(set)));
    control.SetBasePath(platform::AnsiToText(Destination().string()));
    return control.ExtractFile(u"*") == 0;
  });
}

bool RunTool(const std::string& command) { return std::system(command.c_str()) == 0; }

void BM_UnzipTool(benchmark::State& state) {
  ExtractRuns(state, [](int set) {
    return RunTool("unzip -q -o '" + ArchivePath(set) + "' -d '" + Destination().string() + "'");
  });
}

void BM_BsdtarTool(benchmark::State& state) {
  ExtractRuns(state, [](int set) {
    return RunTool("bsdtar -xf '" + ArchivePath(set) + "' -C '" + Destination().string() + "'");
  });
}

void BM_TestEveryEntry(benchmark::State& state) {
  const int set = static_cast<int>(state.range(0));
  CKolvaneCtrl control;
  control.OpenZip(platform::AnsiToText(ArchivePath(set)));
  for (auto _ : state) {
    const int32_t count = control.FileCount();
    for (int32_t i = 0; i < count; ++i)
      if (control.TestFile(control.Filename(i)) != 0) state.SkipWithError("TestFile failed");
  }
  state.SetBytesProcessed(state.iterations() * BenchCorpus().bytes.size());
}

void BM_RawInflateCrc(benchmark::State& state) {
  const int set = static_cast<int>(state.range(0));
  std::vector<unsigned char> output;
  for (auto _ : state) {
    for (size_t i = 0; i < Made().deflated[set].size(); ++i) {
      const std::string& input = Made().deflated[set][i];
      output.resize(Made().sizes[set][i] + 1);
      z_stream stream{};
      inflateInit2(&stream, -MAX_WBITS);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
      stream.avail_in = static_cast<uInt>(input.size());
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(output.size());
      inflate(&stream, Z_FINISH);
      benchmark::DoNotOptimize(crc32(0, output.data(), static_cast<uInt>(stream.total_out)));
      inflateEnd(&stream);
    }
  }
  state.SetBytesProcessed(state.iterations() * BenchCorpus().bytes.size());
}

void BM_UnzipTestTool(benchmark::State& state) {
  const int set = static_cast<int>(state.range(0));
  for (auto _ : state)
    if (!RunTool("unzip -tq '" + ArchivePath(set) + "' >/dev/null"))
      state.SkipWithError("unzip -t failed");
  state.SetBytesProcessed(state.iterations() * BenchCorpus().bytes.size());
}

// Argument 0: the folder tree; 1: the few large files.
BENCHMARK(BM_ExtractFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipTool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BsdtarTool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TestEveryEntry)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawInflateCrc)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipTestTool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kolvane::bench
