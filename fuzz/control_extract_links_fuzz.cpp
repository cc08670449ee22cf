// Drives the control's ExtractFile on archives of files, folders and symbolic links that the
// input describes, one entry a line:
//   L<name>\t<target>   a link entry
//   D<name>             a folder entry (a slash is added)
//   anything else       a file entry named by the rest of the line
// (the corpus holds such text; archive bytes read as it too). The archive is written, the
// whole of it extracted into a fresh destination, and checked that
// - no link below the destination leads outside it, followed as the system follows it as far
//   as what it passes exists, and as written beyond;
// - nothing outside the destination was written.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "archive/codec/crc32.h"
#include "archive/zip_format.h"
#include "control_calls.h"
#include "fuzz_sandbox.h"
#include "kolvane/KolvaneCtrl.h"
#include "platform/platform.h"

using namespace kolvane;
using kolvane::fuzzing::Fail;
using kolvane::fuzzing::Opens;
using kolvane::fuzzing::StatusOf;
using kolvane::zipformat::AppendU16;
using kolvane::zipformat::AppendU32;

namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string name;
  std::string data;
  uint32_t mode;  // Unix mode: a file, a folder or a link
};

std::vector<Entry> EntriesOf(const uint8_t* data, size_t size) {
  std::vector<Entry> entries;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty() && entries.size() < 64) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.size() < 2) continue;
    const std::string_view rest = line.substr(1);
    if (line[0] == 'L') {
      const size_t tab = rest.find('\t');
      if (tab == std::string_view::npos) continue;
      entries.push_back({std::string(rest.substr(0, tab)), std::string(rest.substr(tab + 1)),
                         0120777});
    } else if (line[0] == 'D') {
      entries.push_back({std::string(rest) + "/", "", 040755});
    } else {
      entries.push_back({std::string(rest), "data", 0100644});
    }
  }
  return entries;
}

// A stored archive made on Unix, each entry's mode in its external attributes.
std::string ArchiveOf(const std::vector<Entry>& entries) {
  std::string archive, directory;
  for (const Entry& entry : entries) {
    const uint32_t crc = codec::Crc32(0, entry.data.data(), entry.data.size());
    const uint32_t size = static_cast<uint32_t>(entry.data.size());
    const uint32_t offset = static_cast<uint32_t>(archive.size());
    AppendU32(archive, 0x04034b50);
    AppendU16(archive, 10);
    AppendU16(archive, 0);
    AppendU16(archive, 0);
    AppendU32(archive, 0x2ACF73CA);
    AppendU32(archive, crc);
    AppendU32(archive, size);
    AppendU32(archive, size);
    AppendU16(archive, static_cast<uint32_t>(entry.name.size()));
    AppendU16(archive, 0);
    archive += entry.name + entry.data;
    AppendU32(directory, 0x02014b50);
    AppendU16(directory, 0x0314);
    AppendU16(directory, 10);
    AppendU16(directory, 0);
    AppendU16(directory, 0);
    AppendU32(directory, 0x2ACF73CA);
    AppendU32(directory, crc);
    AppendU32(directory, size);
    AppendU32(directory, size);
    AppendU16(directory, static_cast<uint32_t>(entry.name.size()));
    AppendU32(directory, 0);  // extra and comment lengths
    AppendU32(directory, 0);  // disk, internal attributes
    AppendU32(directory, entry.mode << 16);
    AppendU32(directory, offset);
    directory += entry.name;
  }
  const uint32_t directoryOffset = static_cast<uint32_t>(archive.size());
  archive += directory;
  AppendU32(archive, 0x06054b50);
  AppendU32(archive, 0);
  AppendU16(archive, static_cast<uint32_t>(entries.size()));
  AppendU16(archive, static_cast<uint32_t>(entries.size()));
  AppendU32(archive, static_cast<uint32_t>(directory.size()));
  AppendU32(archive, directoryOffset);
  AppendU16(archive, 0);
  return archive;
}

// Whether some link below `destination` leads outside it (a loop leads nowhere).
bool ALinkLeadsOutside(const std::string& destination) {
  std::error_code error;
  const fs::path root = fs::canonical(destination, error);
  if (error) Fail("the destination is gone");
  for (auto item = fs::recursive_directory_iterator(root, error);
       !error && item != fs::end(item); item.increment(error)) {
    if (!item->is_symlink()) continue;
    std::error_code resolved;
    const fs::path leads = fs::weakly_canonical(item->path(), resolved);
    if (resolved) continue;
    const fs::path relative = leads.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kolvane::fuzzing::Sandbox sandbox;
  const std::vector<Entry> entries = EntriesOf(data, size);
  if (entries.empty()) return 0;
  const std::string archive = ArchiveOf(entries);
  sandbox.Reset(reinterpret_cast<const uint8_t*>(archive.data()), archive.size());
  const auto outsideBefore = sandbox.Outside();

  CKolvaneCtrl control;
  if (!Opens(control, sandbox.archive())) Fail("a written archive does not open");
  control.SetBasePath(platform::AnsiToText(sandbox.destination()));
  StatusOf([&] { return control.ExtractFile(u"*"); });
  control.Close();
  if (ALinkLeadsOutside(sandbox.destination())) Fail("a link made by extraction leads outside");
  if (sandbox.Outside() != outsideBefore) Fail("extraction wrote outside the destination");
  return 0;
}
