// MakeSFX: a self-extracting program is the carried stub followed by the archive, byte for
// byte. It is written to a private sibling and renamed into place only when complete, so a
// failure never leaves a partial program behind.
#include "operations/make_sfx.h"

#include <cstdio>

#include "archive/read/archive_reader.h"
#include "platform/embedded_stub.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

// true when `path` is a file that holds an archive (an end record can be found).
bool IsArchive(const std::string& path) {
  FILE* stream = platform::OpenRead(path);
  if (stream == nullptr) return false;
  ArchiveReader* reader = ArchiveReader::OpenStream(stream);
  if (reader == nullptr) return false;
  ArchiveReader::Close(reader);
  return true;
}

// Writes the stub and then every byte of the archive to `program`. false on any failure.
bool WriteProgram(FILE* archive, FILE* program) {
  std::span<const uint8_t> stub = platform::EmbeddedStubBytes();
  uint64_t archiveSize = 0;
  return !stub.empty() && platform::StreamSize(archive, &archiveSize) &&
         platform::WriteStream(program, stub.data(), stub.size()) &&
         platform::CopyRange(archive, 0, program, archiveSize);
}

}  // namespace

int32_t MakeSelfExtractor(const std::string& programPath, const std::string& archivePath) {
  if (!IsArchive(archivePath)) return -1;
  FILE* archive = platform::OpenRead(archivePath);
  if (archive == nullptr) return -1;
  platform::TempFile temp = platform::CreateTempSibling(programPath);
  if (temp.stream == nullptr) {
    std::fclose(archive);
    return -1;
  }
  temp.asProgram = true;
  bool written = WriteProgram(archive, temp.stream);
  std::fclose(archive);
  if (!written) {
    platform::DiscardTemp(temp);
    return -1;
  }
  return platform::ReplaceWithTemp(temp, programPath) ? 0 : -1;
}

}  // namespace kolvane
