// AddFile throughput against its floors, on the benchmark corpus written out as files: one
// AddFile call that adds a whole folder tree (thousands of files), and one that adds a few
// large files. Floors measured in the same run on the same files: raw deflate + CRC-32 of
// each file held in memory, and Info-ZIP zip -r -6 -q of the same folder. Level 6, one thread,
// no event handler connected (plus one run with a handler, to show what events cost).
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

constexpr int Level = 6;
constexpr int LargeFileCount = 4;

// The corpus on disk, once per process: tree/ holds every corpus file in folders of 256,
// large/ the same bytes cut into a few big files.
struct DiskCorpus {
  fs::path root;
  std::vector<std::pair<size_t, size_t>> largeParts;  // offset, size in the corpus bytes
  ~DiskCorpus() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

const DiskCorpus& Files() {
  static const DiskCorpus* corpus = [] {
    auto* made = new DiskCorpus;
    std::string scratch = MakeScratchPath();
    made->root = scratch + ".d";
    RemoveScratch(scratch);
    const Corpus& bytes = BenchCorpus();
    // Corpus names come from several roots and may repeat, so each file gets a folder of
    // its own group and its index in front of its name.
    for (size_t i = 0; i < bytes.files.size(); ++i) {
      const CorpusFile& file = bytes.files[i];
      fs::path path = made->root / "tree" / ("group" + std::to_string(i / 256)) /
                      (std::to_string(i) + "-" + fs::path(file.name).filename().string());
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary).write(bytes.bytes.data() + file.offset, file.size);
    }
    fs::create_directories(made->root / "large");
    size_t part = bytes.bytes.size() / LargeFileCount + 1;
    for (int i = 0; i < LargeFileCount; ++i) {
      size_t offset = i * part;
      size_t size = std::min(part, bytes.bytes.size() - offset);
      std::ofstream(made->root / "large" / ("part" + std::to_string(i)), std::ios::binary)
          .write(bytes.bytes.data() + offset, size);
      made->largeParts.push_back({offset, size});
    }
    std::atexit([] { delete corpus; });
    return made;
  }();
  return *corpus;
}

const char* SetName(int set) { return set == 0 ? "tree" : "large"; }

// The pieces of the corpus that a set consists of.
std::vector<std::pair<size_t, size_t>> Parts(int set) {
  if (set == 1) return Files().largeParts;
  std::vector<std::pair<size_t, size_t>> parts;
  for (const CorpusFile& file : BenchCorpus().files) parts.push_back({file.offset, file.size});
  return parts;
}

void BM_RawDeflate(benchmark::State& state) {
  const int set = static_cast<int>(state.range(0));
  const auto parts = Parts(set);
  const auto* bytes = reinterpret_cast<const unsigned char*>(BenchCorpus().bytes.data());
  std::vector<unsigned char> output;
  for (auto _ : state) {
    for (const auto& [offset, size] : parts) {
      z_stream stream{};
      deflateInit2(&stream, Level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      output.resize(deflateBound(&stream, size));
      stream.next_in = const_cast<unsigned char*>(bytes + offset);
      stream.avail_in = static_cast<uInt>(size);
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(output.size());
      deflate(&stream, Z_FINISH);
      benchmark::DoNotOptimize(crc32(0, bytes + offset, static_cast<uInt>(size)));
      deflateEnd(&stream);
    }
  }
  state.SetBytesProcessed(state.iterations() * BenchCorpus().bytes.size());
}

class CountingHandler : public KolvaneEvents {
 public:
  void Status(const Text&, int32_t progress, int32_t&) override { last += progress; }
  int64_t last = 0;
};

void AddWholeSet(benchmark::State& state, bool withHandler) {
  const int set = static_cast<int>(state.range(0));
  const fs::path folder = Files().root / SetName(set);
  const std::string zip = (Files().root / "kolvane.zip").string();
  for (auto _ : state) {
    CKolvaneCtrl control;
    if (withHandler) control.Advise(std::make_shared<CountingHandler>());
    control.SetCompressionLevel(Level);
    control.SetBasePath(platform::AnsiToText(Files().root.string()));
    control.CreateZip(platform::AnsiToText(zip), u"");
    if (control.AddFile(platform::AnsiToText(SetName(set)), u"") != 0)
      state.SkipWithError("AddFile failed");
    control.Close();
  }
  state.SetBytesProcessed(state.iterations() * BenchCorpus().bytes.size());
  platform::RemoveFile(zip);
}

void BM_CreateWithAddFile(benchmark::State& state) { AddWholeSet(state, false); }
void BM_CreateWithAddFileAndHandler(benchmark::State& state) { AddWholeSet(state, true); }

void BM_ZipTool(benchmark::State& state) {
  const int set = static_cast<int>(state.range(0));
  const std::string zip = (Files().root / "peer.zip").string();
  const std::string command = "cd '" + Files().root.string() + "' && rm -f '" + zip +
                              "' && zip -r -6 -q '" + zip + "' " + SetName(set);
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("zip failed");
  state.SetBytesProcessed(state.iterations() * BenchCorpus().bytes.size());
  platform::RemoveFile(zip);
}

// Argument 0: the folder tree; 1: the few large files.
BENCHMARK(BM_RawDeflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateWithAddFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateWithAddFileAndHandler)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZipTool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kolvane::bench
