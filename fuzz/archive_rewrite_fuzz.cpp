// Rewrites arbitrary bytes as an archive: removes an entry, merges a one-entry archive into
// it, and encrypts it as a one-entry archive. Whatever a rewrite reports as done must leave
// an archive whose layout reads back with the expected number of entries.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/write/archive_layout.h"
#include "archive/write/archive_writer.h"
#include "archive/write/encrypt_archive.h"
#include "archive/write/merge_archive.h"
#include "archive/write/remove_entry.h"
#include "platform/platform.h"

using namespace kolvane;

namespace {

// A private file in the temporary folder, removed when the process ends.
struct ScratchFile {
  std::string path;
  ScratchFile() {
    platform::TempFile temp =
        platform::CreateTempSibling((std::filesystem::temp_directory_path() / "fuzz").string());
    if (temp.stream == nullptr) std::abort();
    fclose(temp.stream);
    path = temp.path;
  }
  ~ScratchFile() { platform::RemoveFile(path); }
};

void WriteMergeSource(const std::string& path) {
  ArchiveWriter* writer = ArchiveWriter::Open(path);
  CalendarTime time;
  time.year = 2024;
  time.day = 1;
  if (writer == nullptr ||
      writer->OpenEntry({.name = "merged.txt",
                         .time = time,
                         .externalAttributes = 0x20,
                         .method = MethodDeflated,
                         .level = 6}) != Ok ||
      writer->WriteEntryData("merged content", 14) != Ok || writer->CloseEntry() != Ok ||
      ArchiveWriter::Close(writer, nullptr) != Ok)
    std::abort();
}

// A valid one-entry archive to merge, made once.
const std::string& MergeSource() {
  static const ScratchFile file;
  static const bool written = (WriteMergeSource(file.path), true);
  (void)written;
  return file.path;
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* stream = fopen(path.c_str(), "wb");
  if (stream == nullptr) return false;
  bool ok = fwrite(data, 1, size, stream) == size;
  return fclose(stream) == 0 && ok;
}

// Entries in the archive's layout, or -1 when it cannot be read.
long LayoutEntries(const std::string& path) {
  FILE* stream = platform::OpenRead(path);
  if (stream == nullptr) return -1;
  ArchiveLayout layout;
  long count = ReadArchiveLayout(stream, &layout) == Ok ? static_cast<long>(layout.entries.size()) : -1;
  fclose(stream);
  return count;
}

std::string FirstEntryName(const std::string& path) {
  FILE* stream = platform::OpenRead(path);
  if (stream == nullptr) return "";
  ArchiveLayout layout;
  std::string name;
  if (ReadArchiveLayout(stream, &layout) == Ok && !layout.entries.empty())
    name = layout.entries.front().name;
  fclose(stream);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFile archiveFile;
  static const ScratchFile encryptedFile;
  const std::string& archive = archiveFile.path;
  const std::string& encrypted = encryptedFile.path;
  const std::string& source = MergeSource();

  if (!WriteBytes(archive, data, size)) return 0;
  long before = LayoutEntries(archive);
  RemovalOutcome outcome;
  if (RemoveEntry(archive, FirstEntryName(archive), &outcome) == Ok &&
      LayoutEntries(archive) != before - 1)
    std::abort();

  if (!WriteBytes(archive, data, size)) return 0;
  if (MergeArchive(archive, source) == Ok && LayoutEntries(archive) != before + 1) std::abort();

  if (!WriteBytes(archive, data, size)) return 0;
  if (EncryptArchive(archive, encrypted, "password") == Ok && LayoutEntries(encrypted) != 1)
    std::abort();
  platform::RemoveFile(encrypted);
  return 0;
}
