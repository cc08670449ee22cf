// The codec and thread goals on the source corpus (about 150 MB of headers, documentation
// and Python sources as files on disk, and zip -r -6's archive of them), against the peers in
// the same run: TestFile of every entry against `unzip -tqq`; one AddFile of the whole tree
// at level 6 against `zip -r -6 -q` (the archive sizes are reported as counters).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bench_corpus.h"
#include "kolvane/KolvaneCtrl.h"
#include "platform/platform.h"

namespace kolvane::bench {
namespace {

namespace fs = std::filesystem;

struct SourceFiles {
  fs::path root;  // tree/ holds the files, peer.zip zip -6's archive of them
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

void BM_CreateCorpus(benchmark::State& state) {
  const std::string zip = InRoot("kolvane.zip");
  for (auto _ : state) {
    CKolvaneCtrl control;
    control.SetCompressionLevel(6);
    control.SetBasePath(platform::AnsiToText(Files().root.string()));
    control.CreateZip(platform::AnsiToText(zip), u"");
    if (control.AddFile(u"tree", u"") != 0) state.SkipWithError("AddFile failed");
    control.Close();
  }
  state.SetBytesProcessed(state.iterations() * SourceCorpus().bytes.size());
  ReportSize(state, zip);
  platform::RemoveFile(zip);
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

}  // namespace
}  // namespace kolvane::bench
