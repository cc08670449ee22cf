// Drives the control's reading members on arbitrary bytes as an archive, as a host would: open,
// list every member of every entry, test each entry by name, read a few into memory, extract
// everything into a fresh folder. Checks that
// - nothing is written outside the destination (and the archive is never changed);
// - an archive that opens is seen whole: the directory holds exactly the entries counted;
// - testing an entry and reading it right after into memory give the same status;
// - an extraction reported as done found every entry sound: each then tests without error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/read/archive_reader.h"
#include "control_calls.h"
#include "fuzz_sandbox.h"
#include "kolvane/KolvaneCtrl.h"
#include "platform/platform.h"

using namespace kolvane;
using kolvane::fuzzing::Fail;
using kolvane::fuzzing::Opens;
using kolvane::fuzzing::StatusOf;

namespace {

// Steps through the directory with the engine alone: true when it has exactly the entries
// that the end record counts (or the archive does not open).
bool DirectoryIsWhole(const std::string& path) {
  ArchiveReader* reader = ArchiveReader::Open(path);
  if (reader == nullptr) return true;
  const uint64_t count = reader->globalInfo.entryCount;
  uint64_t reached = 0;
  if (count > 0 && GoToFirstEntry(reader) == Ok) {
    reached = 1;
    while (GoToNextEntry(reader, nullptr) == Ok) ++reached;
  }
  ArchiveReader::Close(reader);
  return reached == count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kolvane::fuzzing::Sandbox sandbox;
  sandbox.Reset(data, size);
  const auto outsideBefore = sandbox.Outside();
  if (!DirectoryIsWhole(sandbox.archive())) Fail("an archive opens with a partial directory");

  CKolvaneCtrl control;
  control.SetPassword(u"password");
  if (!Opens(control, sandbox.archive())) return 0;

  // The entry-information members never raise while an archive is open.
  std::vector<Text> names;
  try {
    const int32_t count = control.FileCount();
    for (int32_t i = 0; i < count; ++i) {
      names.push_back(control.StoredName(i));
      control.Filename(i);
      control.FileSize(i);
      control.FileSizeZ(i);
      control.FileDate(i);
      control.FileComment(i);
      control.IsCrypted(i);
      control.FileAttribute(i);
    }
    control.Filename(-1);
    control.FileSize(count);
    control.GlobalComment();
  } catch (const AutomationError&) {
    Fail("an entry-information member raised");
  }

  // Testing and reading into memory judge an entry alike. One right after the other: where
  // several entries have the name, a lookup takes the one at or after the current entry
  // first, so both calls then reach the same entry.
  for (size_t i = 0; i < names.size(); ++i) {
    const int32_t tested = StatusOf([&] { return control.TestFile(names[i]); });
    if (i < 4 && StatusOf([&] { return control.ExtractToMemory(names[i]); }) != tested)
      Fail("an entry tests otherwise than it reads into memory");
  }

  control.SetBasePath(platform::AnsiToText(sandbox.destination()));
  const int32_t extracted = StatusOf([&] { return control.ExtractFile(u"*"); });
  if (sandbox.Outside() != outsideBefore) Fail("extraction wrote outside the destination");
  if (extracted == 0) {
    for (const Text& name : names)
      if (StatusOf([&] { return control.TestFile(name); }) != 0)
        Fail("an extraction reported as done passed over an entry that fails its test");
  }
  control.Close();
  return 0;
}
