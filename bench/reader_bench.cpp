// Reader throughput against the zlib limit: the corpus as one large deflated entry, read by
// ReadCurrentEntry (inflate, CRC-32 and the reader's bookkeeping), and the same compressed
// bytes read from the same file in 16 KiB blocks by raw inflate with crc32 and nothing else.
// Both deliver into output blocks of the same size: 64 KiB, and the control's 2,048 bytes.
// scripts/bench.sh prints BM_ArchiveReader / BM_RawInflateCrc per block size.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "archive/read/archive_reader.h"
#include "archive/write/archive_writer.h"
#include "archive/zip_format.h"
#include "bench_corpus.h"

namespace kolvane::bench {
namespace {

constexpr size_t InputBlock = 16384;

struct DeflatedEntry {
  std::string path;
  uint64_t dataStart = 0;  // file position of the compressed bytes
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint32_t crc = 0;
};

// Writes the corpus as one entry at level 6 and finds where its compressed bytes lie.
DeflatedEntry MakeEntry() {
  const Corpus& corpus = BenchCorpus();
  DeflatedEntry entry;
  entry.path = MakeScratchPath();
  ArchiveWriter* writer = ArchiveWriter::Open(entry.path);
  CalendarTime time;
  time.year = 2024;
  time.day = 1;
  bool ok = writer != nullptr && writer->OpenEntry({.name = "corpus.bin",
                                                    .time = time,
                                                    .externalAttributes = 0x20,
                                                    .method = MethodDeflated,
                                                    .level = 6}) == Ok;
  for (size_t done = 0; ok && done < corpus.bytes.size(); done += InputBlock) {
    uint32_t count = static_cast<uint32_t>(std::min(InputBlock, corpus.bytes.size() - done));
    ok = writer->WriteEntryData(corpus.bytes.data() + done, count) == Ok;
  }
  ok = ok && writer->CloseEntry() == Ok;
  if (writer != nullptr) ok = ArchiveWriter::Close(writer, nullptr) == Ok && ok;

  ArchiveReader* reader = ok ? ArchiveReader::Open(entry.path) : nullptr;
  if (reader == nullptr || !reader->currentValid) {
    fprintf(stderr, "cannot make the benchmark archive\n");
    std::exit(1);
  }
  entry.compressedSize = reader->currentInfo.compressedSize;
  entry.uncompressedSize = reader->currentInfo.uncompressedSize;
  entry.crc = reader->currentInfo.crc;
  uint64_t local = uint64_t{reader->prefixLength} + reader->currentLocalHeaderOffset;
  unsigned char header[zipformat::local::FixedSize];
  fseek(reader->archiveFile, static_cast<long>(local), SEEK_SET);
  if (fread(header, 1, sizeof header, reader->archiveFile) != sizeof header) std::exit(1);
  entry.dataStart = local + sizeof header + zipformat::GetU16(header + zipformat::local::NameLength) +
                    zipformat::GetU16(header + zipformat::local::ExtraLength);
  ArchiveReader::Close(reader);
  return entry;
}

// The archive lives as long as the process; its scratch file goes with it.
struct ScratchArchive {
  DeflatedEntry entry;
  ~ScratchArchive() { RemoveScratch(entry.path); }
};

const DeflatedEntry& Entry() {
  static const ScratchArchive archive{MakeEntry()};
  return archive.entry;
}

void BM_RawInflateCrc(benchmark::State& state) {
  const DeflatedEntry& entry = Entry();
  const uInt block = static_cast<uInt>(state.range(0));
  std::unique_ptr<unsigned char[]> input(new unsigned char[InputBlock]);
  std::unique_ptr<unsigned char[]> output(new unsigned char[block]);
  for (auto _ : state) {
    FILE* file = fopen(entry.path.c_str(), "rb");
    z_stream stream{};
    inflateInit2(&stream, -MAX_WBITS);
    fseek(file, static_cast<long>(entry.dataStart), SEEK_SET);
    uint32_t crc = 0;
    uint32_t left = entry.compressedSize;
    int status = Z_OK;
    while (left > 0 && status == Z_OK) {
      uInt count = static_cast<uInt>(std::min<size_t>(InputBlock, left));
      if (fread(input.get(), 1, count, file) != count) break;
      left -= count;
      stream.next_in = input.get();
      stream.avail_in = count;
      while (stream.avail_in > 0 && status == Z_OK) {
        stream.next_out = output.get();
        stream.avail_out = block;
        status = inflate(&stream, Z_SYNC_FLUSH);
        crc = static_cast<uint32_t>(crc32(crc, output.get(), block - stream.avail_out));
      }
    }
    inflateEnd(&stream);
    fclose(file);
    if (crc != entry.crc) state.SkipWithError("raw inflate gave a different CRC-32");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * entry.uncompressedSize);
}

void BM_ArchiveReader(benchmark::State& state) {
  const DeflatedEntry& entry = Entry();
  const uint32_t block = static_cast<uint32_t>(state.range(0));
  std::unique_ptr<unsigned char[]> output(new unsigned char[block]);
  for (auto _ : state) {
    ArchiveReader* reader = ArchiveReader::Open(entry.path);
    if (reader == nullptr || OpenCurrentEntry(reader, nullptr) != Ok) {
      state.SkipWithError("cannot open the entry");
      break;
    }
    while (ReadCurrentEntry(reader, output.get(), block) > 0) {
    }
    ArchiveResult closed = CloseCurrentEntry(reader);
    ArchiveReader::Close(reader);
    if (closed != Ok) state.SkipWithError("the entry did not read back whole");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * entry.uncompressedSize);
}

BENCHMARK(BM_RawInflateCrc)->Arg(65536)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveReader)->Arg(65536)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kolvane::bench
