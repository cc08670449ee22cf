// The benchmarks' data: at least 100 MB gathered from the machine's own files, half text
// (documentation, headers) and half binaries (programs, libraries), read once per process.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kolvane::bench {

struct CorpusFile {
  std::string name;  // relative to the root it came from
  size_t offset = 0;  // in Corpus::bytes
  size_t size = 0;
};

struct Corpus {
  std::string bytes;
  std::vector<CorpusFile> files;
};

// Gathered on first use; the same files in the same order in every run on one machine.
const Corpus& BenchCorpus();

// About 150 MB of text: headers, documentation and Python sources, a third from each
// (for the codec and thread goals, which name such a corpus). Same rules as BenchCorpus.
const Corpus& SourceCorpus();

// A path for a scratch file in the temporary folder, with an unpredictable name; the file
// exists (empty) until RemoveScratch.
std::string MakeScratchPath();
void RemoveScratch(const std::string& path);

}  // namespace kolvane::bench
