// Scratch files on Windows: a file in the user's temporary folder that grants access to its
// owner alone (see CreatePrivateTemp), under 128 random bits.
#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/private_temp_windows.h"
#include "platform/windows/wide_text.h"

namespace kolvane::platform {

ScratchFile CreateScratchFile(const std::string& temporaryFolder, bool) {
  ScratchFile scratch;
  const std::string digits = RandomDigits();
  if (digits.empty()) return scratch;
  TempFile temp = CreatePrivateTemp(temporaryFolder, ".kolvane-" + digits + ".tmp");
  scratch.stream = temp.stream;
  scratch.path = temp.path;
  return scratch;
}

void DiscardScratch(ScratchFile& scratch) {
  if (scratch.stream != nullptr) fclose(scratch.stream);
  scratch.stream = nullptr;
  if (!scratch.path.empty()) DeleteFileW(WidePath(scratch.path).c_str());
  scratch.path.clear();
}

// A console interrupt runs its handler on a thread of its own, after which the process may
// still close normally; nothing needs removing from there.
void RemoveScratchFilesNow() {}

}  // namespace kolvane::platform
