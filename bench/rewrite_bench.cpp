// Changing a large archive: adding one small file (AddFile through the control, and the merge
// alone; in place with GrowInPlace, and `kolvane add -g`), removing one entry (RemoveFile), against the floor of copying the archive once (cp,
// and cp followed by a flush to disk, which every rewrite here does before its rename) and
// against Info-ZIP zip adding and deleting the same (zip does not flush). Every benchmark starts from a fresh
// copy of the same archive, made outside the timed region.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "archive/write/merge_archive.h"
#include "kolvane/KolvaneCtrl.h"
#include "platform/platform.h"

namespace kolvane {
namespace {

namespace fs = std::filesystem;

constexpr size_t PartSize = 52 << 20;  // four parts: an archive of about 208 MB
constexpr int PartCount = 4;

std::string Quote(const std::string& word) { return "'" + word + "'"; }

int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The folder, the large archive and the small file, made once per process.
struct Workbench {
  fs::path folder;
  std::string archive;      // the pristine large archive
  std::string work;         // the copy each benchmark changes
  std::string smallFile;    // the file to add
  std::string addSource;    // the small file as a one-entry archive, for the merge alone
  uint64_t archiveSize = 0;

  Workbench() {
    std::random_device device;
    folder = fs::temp_directory_path() / ("kolvane-bench-" + std::to_string(device()) +
                                          std::to_string(device()));
    fs::create_directory(folder);
    std::mt19937_64 random(42);
    std::string names;
    for (int part = 0; part < PartCount; ++part) {
      std::string data(PartSize, '\0');
      for (size_t i = 0; i + 8 <= data.size(); i += 8) {
        uint64_t value = random();
        std::memcpy(&data[i], &value, 8);
      }
      std::string name = "part" + std::to_string(part) + ".bin";
      std::ofstream(folder / name, std::ios::binary).write(data.data(), data.size());
      names += " " + name;
    }
    std::ofstream(folder / "small.txt") << "a small file added to a large archive\n";
    archive = (folder / "big.zip").string();
    work = (folder / "work.zip").string();
    smallFile = (folder / "small.txt").string();
    addSource = (folder / "small.zip").string();
    std::string cd = "cd " + Quote(folder.string()) + " && ";
    if (Run(cd + "zip -q -0 big.zip" + names) != 0 || Run(cd + "zip -q small.zip small.txt") != 0)
      std::abort();
    for (int part = 0; part < PartCount; ++part)
      fs::remove(folder / ("part" + std::to_string(part) + ".bin"));
    archiveSize = fs::file_size(archive);
  }
  ~Workbench() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  void FreshCopy() const {
    fs::copy_file(archive, work, fs::copy_options::overwrite_existing);
  }
};

const Workbench& Bench() {
  static Workbench bench;
  return bench;
}

// Runs `step` once per iteration on a fresh copy of the archive. `onDisk`: the copy is
// flushed before the clock runs, as an archive that has been there a while is, so that a
// step that flushes the archive in place is not charged for writing out the copy itself.
template <typename Step>
void OnFreshCopies(benchmark::State& state, Step step, bool onDisk = false) {
  const Workbench& bench = Bench();
  for (auto _ : state) {
    state.PauseTiming();
    bench.FreshCopy();
    if (onDisk && Run("sync " + Quote(bench.work)) != 0) std::abort();
    state.ResumeTiming();
    step(bench);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bench.archiveSize));
}

void BM_CopyArchiveWithCp(benchmark::State& state) {
  OnFreshCopies(state, [](const Workbench& bench) {
    if (Run("cp " + Quote(bench.archive) + " " + Quote(bench.work + ".copy")) != 0) std::abort();
  });
}

// The floor of a rewrite that must survive a crash: one copy, flushed to disk.
void BM_CopyArchiveDurably(benchmark::State& state) {
  OnFreshCopies(state, [](const Workbench& bench) {
    std::string copy = Quote(bench.work + ".copy");
    if (Run("cp " + Quote(bench.archive) + " " + copy + " && sync " + copy) != 0) std::abort();
  });
}

void BM_ZipAddFile(benchmark::State& state) {
  OnFreshCopies(state, [](const Workbench& bench) {
    if (Run("cd " + Quote(bench.folder.string()) + " && zip -q work.zip small.txt") != 0)
      std::abort();
  });
}

void BM_ZipDeleteEntry(benchmark::State& state) {
  OnFreshCopies(state, [](const Workbench& bench) {
    if (Run("zip -q -d " + Quote(bench.work) + " part1.bin") != 0) std::abort();
  });
}

void BM_AddFile(benchmark::State& state) {
  OnFreshCopies(state, [](const Workbench& bench) {
    CKolvaneCtrl control;
    control.SetPreservePaths(false);
    control.OpenZip(platform::AnsiToText(bench.work));
    if (control.AddFile(platform::AnsiToText(bench.smallFile), u"") != 0) std::abort();
    control.Close();
  });
}

// Growing in place: the cost is the new entry and the directory, not the archive.
void BM_GrowAddFile(benchmark::State& state) {
  OnFreshCopies(state, [](const Workbench& bench) {
    CKolvaneCtrl control;
    control.SetPreservePaths(false);
    control.SetGrowInPlace(true);
    control.OpenZip(platform::AnsiToText(bench.work));
    if (control.AddFile(platform::AnsiToText(bench.smallFile), u"") != 0) std::abort();
    control.Close();
  }, /*onDisk=*/true);
}

#ifdef KOLVANE_PROGRAM
// The same through the command line, as zip is run in BM_ZipAddFile.
void BM_KolvaneGrowAddFile(benchmark::State& state) {
  OnFreshCopies(state, [](const Workbench& bench) {
    if (Run("cd " + Quote(bench.folder.string()) + " && " + Quote(KOLVANE_PROGRAM) +
            " add -g work.zip small.txt -q") != 0)
      std::abort();
  }, /*onDisk=*/true);
}
BENCHMARK(BM_KolvaneGrowAddFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
#endif

void BM_MergeArchive(benchmark::State& state) {
  OnFreshCopies(state, [](const Workbench& bench) {
    if (MergeArchive(bench.work, bench.addSource) != ArchiveResult::Ok) std::abort();
  });
}

void BM_RemoveFile(benchmark::State& state) {
  OnFreshCopies(state, [](const Workbench& bench) {
    CKolvaneCtrl control;
    control.OpenZip(platform::AnsiToText(bench.work));
    if (control.RemoveFile(u"part1.bin") != 0) std::abort();
    control.Close();
  });
}

BENCHMARK(BM_CopyArchiveWithCp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CopyArchiveDurably)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ZipAddFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ZipDeleteEntry)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_AddFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_GrowAddFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_MergeArchive)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_RemoveFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace kolvane
