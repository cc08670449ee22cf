// Extracting many small files: /usr/include and /usr/share/doc as `zip -6 -r -y` archives
// them (tens of thousands of headers and documents, links included), extracted whole into an
// empty folder by one ExtractFile("*") call, by `unzip -qq` and by `bsdtar -xf`, in the same
// run. Emptying the folder between runs is not timed. Links are made as stored on every side
// (UnsafeLinks), since the peers make absolute links too.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_corpus.h"
#include "kolvane/KolvaneCtrl.h"
#include "platform/platform.h"

namespace kolvane::bench {
namespace {

namespace fs = std::filesystem;

struct SmallFiles {
  fs::path root;  // corpus.zip and the destination out/
  uint64_t bytes = 0;
  ~SmallFiles() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

const SmallFiles& Made() {
  static const SmallFiles* files = [] {
    auto* made = new SmallFiles;
    std::string scratch = MakeScratchPath();
    made->root = scratch + ".small";
    RemoveScratch(scratch);
    fs::create_directories(made->root);
    const std::string command = "cd / && zip -6 -r -q -y '" + (made->root / "corpus.zip").string() +
                                "' usr/include usr/share/doc";
    if (std::system(command.c_str()) != 0) {  // zip exits 18 for files it could not read
      std::error_code error;
      if (!fs::exists(made->root / "corpus.zip", error)) {
        fprintf(stderr, "zip failed\n");
        std::exit(1);
      }
    }
    for (const char* folder : {"/usr/include", "/usr/share/doc"}) {
      std::error_code error;
      for (auto item = fs::recursive_directory_iterator(folder, error);
           item != fs::recursive_directory_iterator(); item.increment(error))
        if (item->is_regular_file(error) && !item->is_symlink(error))
          made->bytes += item->file_size(error);
    }
    std::atexit([] { delete files; });
    return made;
  }();
  return *files;
}

std::string Archive() { return (Made().root / "corpus.zip").string(); }
fs::path Destination() { return Made().root / "out"; }

template <typename Body>
void ExtractRuns(benchmark::State& state, Body body) {
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code error;
    fs::remove_all(Destination(), error);
    fs::create_directories(Destination());
    state.ResumeTiming();
    if (!body()) state.SkipWithError("extraction failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Made().bytes));
  std::error_code error;
  fs::remove_all(Destination(), error);
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

void BM_ExtractSmallFiles(benchmark::State& state) {
  ExtractRuns(state, [] {
    CKolvaneCtrl control;
    control.OpenZip(platform::AnsiToText(Archive()));
    control.SetBasePath(platform::AnsiToText(Destination().string()));
    control.SetUnsafeLinks(true);
    return control.ExtractFile(u"*") == 0;
  });
}

void BM_UnzipSmallFiles(benchmark::State& state) {
  ExtractRuns(state, [] {
    return Run("unzip -qq -o '" + Archive() + "' -d '" + Destination().string() + "'");
  });
}

void BM_BsdtarSmallFiles(benchmark::State& state) {
  ExtractRuns(state, [] {
    return Run("bsdtar -xf '" + Archive() + "' -C '" + Destination().string() + "'");
  });
}

BENCHMARK(BM_ExtractSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BsdtarSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kolvane::bench
