// Drives the control's rewriting members on arbitrary bytes as an archive: removes the first
// entry by name, and adds a file (with a password when the input's first byte is odd). After
// each, whatever the member reported, the archive is either byte-for-byte as it was or a
// valid archive with one entry less or more, whose other entries test as they did before.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "control_calls.h"
#include "fuzz_sandbox.h"
#include "kolvane/KolvaneCtrl.h"
#include "platform/platform.h"

using namespace kolvane;
using kolvane::fuzzing::Fail;
using kolvane::fuzzing::Opens;
using kolvane::fuzzing::Sandbox;
using kolvane::fuzzing::StatusOf;

namespace {

// Each entry's test status by name, for names that only one entry has.
std::map<Text, int32_t> TestStatuses(CKolvaneCtrl& control) {
  std::map<Text, int> seen;
  const int32_t count = control.FileCount();
  for (int32_t i = 0; i < count; ++i) seen[control.StoredName(i)] += 1;
  std::map<Text, int32_t> statuses;
  for (const auto& entry : seen) {
    const Text& name = entry.first;
    if (entry.second == 1) statuses[name] = StatusOf([&] { return control.TestFile(name); });
  }
  return statuses;
}

// After a rewrite that was to change the entry count by `change`: the archive as it was, or
// one that opens with that many entries, each kept one testing as before.
void CheckRewritten(const Sandbox& sandbox, const std::string& before, int32_t countBefore,
                    int32_t change, const std::map<Text, int32_t>& statusesBefore,
                    const char* what) {
  if (sandbox.ReadArchive() == before) return;
  CKolvaneCtrl control;
  control.SetPassword(u"password");
  if (!Opens(control, sandbox.archive())) {
    // The last entry removed leaves an archive of no entries: an end record, maybe behind a
    // stub. Without a stub the reader refuses an end record at the file's start.
    const std::string after = sandbox.ReadArchive();
    if (change < 0 && countBefore == 1 && after.compare(0, 4, "PK\5\6") == 0) return;
    Fail(what);
  }
  if (control.FileCount() != countBefore + change) Fail(what);
  for (const auto& [name, status] : TestStatuses(control)) {
    auto old = statusesBefore.find(name);
    if (old != statusesBefore.end() && old->second != status) Fail(what);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Sandbox sandbox;
  sandbox.Reset(data, size);
  const std::string before = sandbox.ReadArchive();

  int32_t count = 0;
  Text first;
  std::map<Text, int32_t> statuses;
  {
    CKolvaneCtrl control;
    control.SetPassword(u"password");
    if (!Opens(control, sandbox.archive())) return 0;
    count = control.FileCount();
    if (count > 0) first = control.StoredName(0);
    statuses = TestStatuses(control);

    if (count > 0) {
      StatusOf([&] { return control.RemoveFile(first); });
      control.Close();  // a removal of the last entry leaves a new archive being created
      std::map<Text, int32_t> kept = statuses;
      kept.erase(first);
      CheckRewritten(sandbox, before, count, -1, kept, "a removal left a damaged archive");
    }
  }

  sandbox.Reset(data, size);
  CKolvaneCtrl control;
  control.SetPassword(size > 0 && (data[0] & 1) ? u"password" : u"");
  if (!Opens(control, sandbox.archive())) Fail("the archive no longer opens");
  control.SetBasePath(platform::AnsiToText(sandbox.inputFolder()));
  StatusOf([&] { return control.AddFile(platform::AnsiToText(Sandbox::AddedName), u"note"); });
  control.Close();
  CheckRewritten(sandbox, before, count, +1, statuses, "an addition left a damaged archive");
  return 0;
}
