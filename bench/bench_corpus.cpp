/*
 * Walks fixed system folders, loads suitable files one after another into a single byte string and
 * keeps each one's offset and size. Two builders differ only in folders, targets and how short a
 * result they accept; both hand Gather the room still left, so a folder that yields little leaves
 * more to the next. Each result is a function-local static, built on first call and shared from
 * then on. Too little data ends the process. Scratch names come from a real temporary file.
 */
#include "bench_corpus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/platform.h"

namespace kolvane::bench {

namespace fs = std::filesystem;

namespace {

constexpr size_t CorpusTarget = 100u << 20;   // 100 MiB in all
constexpr size_t LargestFile = 8u << 20;      // no single file dominates
constexpr size_t SmallestFile = 512;

// Files that are compressed already would only measure how fast deflate gives up.
bool IsCompressedAlready(const fs::path& path) {
  static const char* const extensions[] = {".gz", ".xz", ".bz2", ".zst", ".lz4", ".zip",
                                           ".jar", ".png", ".jpg", ".jpeg", ".gif", ".whl"};
  // Only the last extension counts, in lower case: "a.tar.gz" gives ".gz" and is skipped, "A.PNG"
  // is kept.
  std::string extension = path.extension().string();
  for (const char* compressed : extensions)
    if (extension == compressed) return true;
  return false;
}

// Adds regular files under `root` (sorted, so runs are comparable) until `budget` is used.
void Gather(const fs::path& root, size_t budget, Corpus* corpus) {
  std::error_code error;
  std::vector<fs::path> paths;
  // A root that cannot be opened gives the end iterator at once, so it adds nothing and the next
  // root takes over.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied,
                                           error), end;
       it != end; it.increment(error)) {
    if (error) break;
    // is_regular_file follows links, so links are dropped first; otherwise a target could be
    // counted again under another name.
    if (it->is_symlink(error) || !it->is_regular_file(error)) continue;
    if (IsCompressedAlready(it->path())) continue;
    uintmax_t size = it->file_size(error);
    if (error || size < SmallestFile || size > LargestFile) continue;
    paths.push_back(it->path());
  }
  // Directory order is unspecified, and the budget cuts the list short, so sorting decides which
  // files get in.
  std::sort(paths.begin(), paths.end());
  size_t used = 0;
  for (const fs::path& path : paths) {
    // Tested before a file is read, so the last one may overshoot the budget by less than its own
    // size.
    if (used >= budget) break;
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.empty()) continue;
    // The offset is the length before the append, so this must come ahead of adding the content.
    corpus->files.push_back({fs::relative(path, root, error).string(), corpus->bytes.size(),
                             content.size()});
    corpus->bytes += content;
    used += content.size();
  }
}

Corpus MakeCorpus() {
  Corpus corpus;
  const size_t half = CorpusTarget / 2;
  for (const char* root : {"/usr/share/doc", "/usr/include", "/usr/share"}) {
    size_t have = corpus.bytes.size();
    if (have >= half) break;
    Gather(root, half - have, &corpus);
  }
  for (const char* root : {"/usr/bin", "/usr/lib"}) {
    size_t have = corpus.bytes.size();
    if (have >= CorpusTarget) break;
    Gather(root, CorpusTarget - have, &corpus);
  }
  if (corpus.bytes.size() < CorpusTarget) {
    fprintf(stderr, "corpus: only %zu bytes found\n", corpus.bytes.size());
    std::exit(1);
  }
  return corpus;
}

Corpus MakeSourceCorpus() {
  constexpr size_t Target = 150u << 20;
  Corpus corpus;
  const char* const roots[] = {"/usr/include", "/usr/share/doc", "/usr/lib/python3"};
  for (size_t i = 0; i < 3; ++i) {
    // The limit is cumulative: if the first root gives 40 MiB of its 50, the second may add 100 -
    // 40 = 60.
    size_t have = corpus.bytes.size();
    Gather(roots[i], Target * (i + 1) / 3 - have, &corpus);
  }
  // Half the target, 75 MiB, is enough here, whereas MakeCorpus insists on its full target.
  if (corpus.bytes.size() < Target / 2) {
    fprintf(stderr, "source corpus: only %zu bytes found\n", corpus.bytes.size());
    std::exit(1);
  }
  return corpus;
}

}  // namespace

const Corpus& SourceCorpus() {
  static const Corpus corpus = MakeSourceCorpus();
  return corpus;
}

const Corpus& BenchCorpus() {
  static const Corpus corpus = MakeCorpus();
  return corpus;
}

std::string MakeScratchPath() {
  platform::TempFile temp = platform::CreateTempSibling((fs::temp_directory_path() / "bench").string());
  if (temp.stream == nullptr) {
    fprintf(stderr, "cannot create a scratch file\n");
    std::exit(1);
  }
  // Closing leaves the empty file in place, which keeps the name taken until RemoveScratch.
  fclose(temp.stream);
  return temp.path;
}

void RemoveScratch(const std::string& path) { platform::RemoveFile(path); }

}  // namespace kolvane::bench
