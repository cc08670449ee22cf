// The codec and thread goals on the source corpus (about 150 MB of headers, documentation
// and Python sources as files on disk, and zip -r -6's archive of them), against the peers in
// the same run: TestFile of every entry against `unzip -tqq`; one AddFile of the whole tree
// at level 6 on one thread against `zip -r -6 -q`, and on every core against
// `7zz a -tzip -mmt=on` (the archive sizes are reported as counters); one file of 400 MB
// (the corpus bytes over and over) on every core against `pigz -6`, and on one thread
// against zlib's own deflate of the same bytes in memory (the speed before blocks).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <zlib.h>

#include "bench_corpus.h"
#include "kolvane/KolvaneCtrl.h"
#include "platform/platform.h"

namespace kolvane::bench {
namespace {

namespace fs = std::filesystem;

constexpr size_t BigFileSize = 400u << 20;

struct SourceFiles {
  fs::path root;  // tree/ holds the files, peer.zip zip -6's archive of them, big the 400 MB
  ~SourceFiles() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

bool RunTool(const std::string& command) { return std::system(command.c_str()) == 0; }

const SourceFiles& Files() {
  static const SourceFiles* files = [] {
    auto* made = new SourceFiles;
    std::string scratch = MakeScratchPath();
    made->root = scratch + ".s";
    RemoveScratch(scratch);
    const Corpus& corpus = SourceCorpus();
    for (size_t i = 0; i < corpus.files.size(); ++i) {
      const CorpusFile& file = corpus.files[i];
      fs::path path = made->root / "tree" / ("group" + std::to_string(i / 256)) /
                      (std::to_string(i) + "-" + fs::path(file.name).filename().string());
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary).write(corpus.bytes.data() + file.offset, file.size);
    }
    std::ofstream big(made->root / "big", std::ios::binary);
    for (size_t written = 0; written < BigFileSize; written += corpus.bytes.size())
      big.write(corpus.bytes.data(), static_cast<std::streamsize>(
                                         std::min(corpus.bytes.size(), BigFileSize - written)));
    big.close();
    if (!RunTool("cd '" + made->root.string() + "' && zip -r -6 -q peer.zip tree")) {
      fprintf(stderr, "zip failed\n");
      std::exit(1);
    }
    std::atexit([] { delete files; });
    return made;
  }();
  return *files;
}

std::string InRoot(const char* name) { return (Files().root / name).string(); }

void ReportSize(benchmark::State& state, const std::string& path) {
  std::error_code error;
  state.counters["archive_bytes"] = static_cast<double>(fs::file_size(path, error));
}

void BM_TestCorpus(benchmark::State& state) {
  CKolvaneCtrl control;
  control.OpenZip(platform::AnsiToText(InRoot("peer.zip")));
  for (auto _ : state) {
    const int32_t count = control.FileCount();
    for (int32_t i = 0; i < count; ++i)
      if (control.TestFile(control.Filename(i)) != 0) state.SkipWithError("TestFile failed");
  }
  state.SetBytesProcessed(state.iterations() * SourceCorpus().bytes.size());
}

void BM_UnzipTestCorpus(benchmark::State& state) {
  const std::string command = "unzip -tqq '" + InRoot("peer.zip") + "'";
  for (auto _ : state)
    if (!RunTool(command)) state.SkipWithError("unzip -t failed");
  state.SetBytesProcessed(state.iterations() * SourceCorpus().bytes.size());
}

int32_t AllCores() {
  unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int32_t>(cores) : 1;
}

// One AddFile of `what` (relative to the root) at level 6 on `threads` into a new archive.
void Create(benchmark::State& state, const char16_t* what, int32_t threads, size_t bytes) {
  const std::string zip = InRoot("kolvane.zip");
  for (auto _ : state) {
    CKolvaneCtrl control;
    control.SetCompressionLevel(6);
    control.SetThreads(threads);
    control.SetBasePath(platform::AnsiToText(Files().root.string()));
    control.CreateZip(platform::AnsiToText(zip), u"");
    if (control.AddFile(what, u"") != 0) state.SkipWithError("AddFile failed");
    control.Close();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  ReportSize(state, zip);
  platform::RemoveFile(zip);
}

void BM_CreateCorpus(benchmark::State& state) {
  Create(state, u"tree", 1, SourceCorpus().bytes.size());
}
void BM_CreateCorpusAllCores(benchmark::State& state) {
  Create(state, u"tree", AllCores(), SourceCorpus().bytes.size());
}
void BM_CreateBigFileAllCores(benchmark::State& state) {
  Create(state, u"big", AllCores(), BigFileSize);
}
void BM_CreateBigFileOneThread(benchmark::State& state) { Create(state, u"big", 1, BigFileSize); }

void BM_SevenZipCreateCorpus(benchmark::State& state) {
  const std::string zip = InRoot("7zz.zip");
  const std::string command = "cd '" + Files().root.string() + "' && rm -f 7zz.zip && " +
                              "7zz a -tzip -mmt=on -bd -bso0 -bsp0 7zz.zip tree";
  for (auto _ : state)
    if (!RunTool(command)) state.SkipWithError("7zz failed");
  state.SetBytesProcessed(state.iterations() * SourceCorpus().bytes.size());
  ReportSize(state, zip);
  platform::RemoveFile(zip);
}

void BM_PigzBigFile(benchmark::State& state) {
  const std::string command =
      "cd '" + Files().root.string() + "' && pigz -6 -c big > big.gz";
  for (auto _ : state)
    if (!RunTool(command)) state.SkipWithError("pigz failed");
  state.SetBytesProcessed(state.iterations() * BigFileSize);
  ReportSize(state, InRoot("big.gz"));
  platform::RemoveFile(InRoot("big.gz"));
}

// zlib's deflate of the big file's bytes held in memory, one stream, as AddFile made it
// before long entries went in blocks.
void BM_ZlibBigFile(benchmark::State& state) {
  std::string bytes;
  {
    std::ifstream in(InRoot("big"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string output(1 << 20, '\0');
  for (auto _ : state) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    int status;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(output.data());
      stream.avail_out = static_cast<uInt>(output.size());
      status = deflate(&stream, Z_FINISH);
    } while (status == Z_OK);
    benchmark::DoNotOptimize(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                   static_cast<uInt>(bytes.size())));
    deflateEnd(&stream);
  }
  state.SetBytesProcessed(state.iterations() * BigFileSize);
}

void BM_ZipCreateCorpus(benchmark::State& state) {
  const std::string zip = InRoot("zip6.zip");
  const std::string command = "cd '" + Files().root.string() + "' && rm -f zip6.zip && " +
                              "zip -r -6 -q zip6.zip tree";
  for (auto _ : state)
    if (!RunTool(command)) state.SkipWithError("zip failed");
  state.SetBytesProcessed(state.iterations() * SourceCorpus().bytes.size());
  ReportSize(state, zip);
  platform::RemoveFile(zip);
}

BENCHMARK(BM_TestCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipTestCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZipCreateCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateCorpusAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SevenZipCreateCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateBigFileAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PigzBigFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateBigFileOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibBigFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kolvane::bench
