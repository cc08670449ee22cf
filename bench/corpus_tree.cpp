// Writes the source corpus (bench_corpus.h) to disk as the tree that corpus_bench archives:
// TARGET/tree/groupN/I-NAME, 256 files a group. For the command-line benchmarks of
// scripts/bench.sh, which time our command and the peers' on the same files.
// Usage: corpus_tree TARGET
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_corpus.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::fprintf(stderr, "usage: corpus_tree TARGET\n");
    return 2;
  }
  const kolvane::bench::Corpus& corpus = kolvane::bench::SourceCorpus();
  const fs::path root = argv[1];
  for (size_t i = 0; i < corpus.files.size(); ++i) {
    const kolvane::bench::CorpusFile& file = corpus.files[i];
    const fs::path path = root / "tree" / ("group" + std::to_string(i / 256)) /
                          (std::to_string(i) + "-" + fs::path(file.name).filename().string());
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(corpus.bytes.data() + file.offset, static_cast<std::streamsize>(file.size));
    if (!out) {
      std::fprintf(stderr, "corpus_tree: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
