// Opens arbitrary bytes as an archive by its path, as every reader does, beside a journal at
// the archive's journal name, and reads every entry. The journal is either arbitrary bytes or
// one written for this very file by an append about to grow it, with the file then holding
// other bytes (as a killed append leaves it). Checks that a read never writes: the archive,
// the journal and the rest of the folder are as they were, and nothing appears beside them.
//
// The input: a mode byte (bit 0: a genuine journal), two bytes that split the rest in two,
// two bytes for the genuine journal's saved offset, then the two parts: the archive and the
// journal's bytes, or the archive before the append and the file as the append left it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "archive/read/archive_reader.h"
#include "archive/write/rollback_journal.h"
#include "platform/in_place_file.h"
#include "platform/rewrite_lock.h"

using namespace kolvane;

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant failed: %s\n", what);
  std::abort();
}

const std::string& Folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/kolvane-open-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("no folder for the inputs");
    return pattern;
  }();
  return folder;
}

void WriteBytes(const std::string& path, const uint8_t* bytes, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  if (!out) Fail("an input file cannot be written");
}

// Every name in the folder with its content.
std::map<std::string, std::string> Listing() {
  std::map<std::string, std::string> listing;
  for (const auto& item : fs::directory_iterator(Folder())) {
    std::ifstream in(item.path(), std::ios::binary);
    listing[item.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return listing;
}

void ReadEverything(const std::string& path) {
  ArchiveReader* reader = ArchiveReader::Open(path);
  if (reader == nullptr) return;
  if (GoToFirstEntry(reader) == Ok) {
    do {
      if (OpenCurrentEntry(reader, nullptr) == Ok) {
        unsigned char block[4096];
        while (ReadCurrentEntry(reader, block, sizeof block) > 0) {
        }
        CloseCurrentEntry(reader);
      }
    } while (GoToNextEntry(reader, nullptr) == Ok);
  }
  ArchiveReader::Close(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const bool genuine = (data[0] & 1) != 0;
  const size_t rest = size - 5;
  const size_t firstLength = rest == 0 ? 0 : (size_t{data[1]} | size_t{data[2]} << 8) % (rest + 1);
  const size_t savedOffset = size_t{data[3]} | size_t{data[4]} << 8;
  const uint8_t* first = data + 5;
  const uint8_t* second = first + firstLength;
  const size_t secondLength = rest - firstLength;

  const std::string archive = Folder() + "/a.zip";
  const std::string journal = platform::JournalPathOf(archive);
  for (const auto& item : fs::directory_iterator(Folder())) fs::remove_all(item.path());
  if (genuine) {
    WriteBytes(archive, first, firstLength);
    FILE* stream = platform::OpenForUpdate(archive);
    if (stream == nullptr) Fail("the archive cannot be opened for update");
    const bool written = WriteRollbackJournal(journal, stream, savedOffset % (firstLength + 1),
                                              secondLength);
    std::fclose(stream);
    if (!written) Fail("no journal could be written");
    WriteBytes(archive, second, secondLength);  // the same file, as the append left it
  } else {
    WriteBytes(archive, first, firstLength);
    WriteBytes(journal, second, secondLength);
  }

  const auto before = Listing();
  ReadEverything(archive);
  if (Listing() != before) Fail("a read changed the archive or its folder");
  return 0;
}
