// Keeping secrets out of memory: wiping buffers. Whether Windows keeps crash dumps of a
// process is the machine's policy; a process has no switch of its own to refuse them.
#include <windows.h>
#include <dpapi.h>

#include "platform/platform.h"

namespace kolvane::platform {

void WipeSecret(void* bytes, size_t length) {
  if (bytes != nullptr && length > 0) SecureZeroMemory(bytes, length);
}

void WipeSecret(std::string& text) {
  // The whole buffer: an earlier, longer value may still lie beyond the current size.
  WipeSecret(text.data(), text.capacity());
  text.clear();
}

namespace {

bool InRange(size_t length) { return length <= 0x10000; }

// The data protection API under the user's own key, never asking the user anything.
bool Transform(std::string_view in, std::string* out, bool protect) {
  DATA_BLOB input{static_cast<DWORD>(in.size()),
                  reinterpret_cast<BYTE*>(const_cast<char*>(in.data()))};
  DATA_BLOB output{0, nullptr};
  const BOOL done = protect ? CryptProtectData(&input, L"", nullptr, nullptr, nullptr,
                                               CRYPTPROTECT_UI_FORBIDDEN, &output)
                            : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr,
                                                 CRYPTPROTECT_UI_FORBIDDEN, &output);
  if (!done) return false;
  out->assign(reinterpret_cast<const char*>(output.pbData), output.cbData);
  WipeSecret(output.pbData, output.cbData);
  LocalFree(output.pbData);
  return true;
}

}  // namespace

bool ProtectForUser(std::string_view secret, std::string* sealed) {
  if (InRange(secret.size())) return Transform(secret, sealed, true);
  return false;
}

bool UnprotectForUser(std::string_view sealed, std::string* secret) {
  if (InRange(sealed.size())) return Transform(sealed, secret, false);
  return false;
}

bool MarkProcessUndumpable() { return false; }

}  // namespace kolvane::platform
