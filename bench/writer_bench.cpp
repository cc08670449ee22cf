// Writer throughput against the zlib limit: the same corpus, file by file, deflated raw in
// 16 KiB chunks with the CRC-32 of each chunk (the floor any writer must pay), and written
// as an archive by ArchiveWriter, at levels 1, 6 and 9. scripts/bench.sh prints the ratios.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "archive/write/archive_writer.h"
#include "bench_corpus.h"

namespace kolvane::bench {
namespace {

// Both benchmarks cut a file into pieces of this size, so they feed the compressor in equal steps;
// it is also the size of the raw benchmark's output buffer.
constexpr size_t ChunkSize = 16384;

// Raw deflate of one file into a reused 16 KiB output buffer whose contents are dropped.
// Returns the compressed size.
size_t DeflateFile(z_stream* stream, const unsigned char* data, size_t size, uint32_t* crc,
                   unsigned char* output) {
  size_t produced = 0;
  // A file of 40000 bytes goes in as 16384, 16384 and 7232 bytes. An empty file skips this loop
  // and gets its whole stream from the finishing loop below.
  for (size_t done = 0; done < size; done += ChunkSize) {
    uInt count = static_cast<uInt>(std::min(ChunkSize, size - done));
    *crc = static_cast<uint32_t>(crc32(*crc, data + done, count));
    stream->next_in = const_cast<unsigned char*>(data + done);
    stream->avail_in = count;
    // One call may stop because the output buffer is full, so the chunk is offered again until its
    // input is used up. zlib may still hold output back at that point; later calls deliver it.
    do {
      stream->next_out = output;
      stream->avail_out = ChunkSize;
      deflate(stream, Z_NO_FLUSH);
      produced += ChunkSize - stream->avail_out;
    } while (stream->avail_in > 0);
  }
  int status;
  // Z_FINISH returns Z_OK while output remains that did not fit the buffer, and Z_STREAM_END once
  // the stream is complete.
  do {
    stream->next_out = output;
    stream->avail_out = ChunkSize;
    status = deflate(stream, Z_FINISH);
    produced += ChunkSize - stream->avail_out;
  } while (status == Z_OK);
  return produced;
}

void BM_RawDeflateCrc(benchmark::State& state) {
  const Corpus& corpus = BenchCorpus();
  const int level = static_cast<int>(state.range(0));
  const auto* bytes = reinterpret_cast<const unsigned char*>(corpus.bytes.data());
  static unsigned char output[ChunkSize];
  size_t compressed = 0;
  for (auto _ : state) {
    // Reset on each iteration, so that the ratio covers one pass over the corpus however many are
    // run.
    compressed = 0;
    for (const CorpusFile& file : corpus.files) {
      z_stream stream{};
      // Negative window bits select raw deflate, without the zlib header and checksum.
      deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      uint32_t crc = 0;
      compressed += DeflateFile(&stream, bytes + file.offset, file.size, &crc, output);
      deflateEnd(&stream);
      benchmark::DoNotOptimize(crc);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes.size()));
  state.counters["ratio_compressed"] = static_cast<double>(compressed) / corpus.bytes.size();
}

void BM_ArchiveWriter(benchmark::State& state) {
  const Corpus& corpus = BenchCorpus();
  const int level = static_cast<int>(state.range(0));
  const std::string path = MakeScratchPath();
  CalendarTime time;
  time.year = 2024;
  time.day = 1;
  for (auto _ : state) {
    ArchiveWriter* writer = ArchiveWriter::Open(path);
    if (writer == nullptr) {
      state.SkipWithError("cannot open the archive");
      break;
    }
    bool ok = true;
    for (const CorpusFile& file : corpus.files) {
      // After a failure `ok` short-circuits every later writer call, so the remaining files pass
      // without work.
      ok = ok && writer->OpenEntry({.name = file.name.c_str(),
                                    .time = time,
                                    .externalAttributes = 0x20,
                                    .method = 8,
                                    .level = level}) == Ok;
      for (size_t done = 0; ok && done < file.size; done += ChunkSize) {
        uint32_t count = static_cast<uint32_t>(std::min(ChunkSize, file.size - done));
        ok = writer->WriteEntryData(corpus.bytes.data() + file.offset + done, count) == Ok;
      }
      ok = ok && writer->CloseEntry() == Ok;
    }
    // Close stands before `&& ok` so that it runs even after a failed entry; the other order would
    // skip it and leave the writer open.
    ok = ArchiveWriter::Close(writer, nullptr) == Ok && ok;
    if (!ok) {
      state.SkipWithError("writing failed");
      break;
    }
  }
  RemoveScratch(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes.size()));
}

// The argument is the compression level, read back through range(0).
BENCHMARK(BM_RawDeflateCrc)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveWriter)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kolvane::bench
