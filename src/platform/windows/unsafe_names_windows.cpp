#include "platform/unsafe_names.h"

#include <array>
#include <string>

namespace kolvane::platform {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// CON, PRN, AUX, NUL, COM0-9 and LPT0-9 name devices in every folder, whatever follows a dot
// ("aux.txt" is AUX too) and with spaces before it ("nul .txt"). Windows reads the
// superscript digits of its code pages (U+00B9, U+00B2, U+00B3: "COM\xc2\xb9" in the program's
// UTF-8) as digits there too.
bool IsDeviceName(std::string_view name) {
  const size_t dot = name.find('.');
  std::string_view stem = name.substr(0, dot);
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper;
  for (char c : stem) upper += Upper(c);
  static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view device : plain)
    if (upper == device) return true;
  if (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0) return false;
  const std::string_view digit = std::string_view(upper).substr(3);
  static constexpr std::array<std::string_view, 3> superscripts = {"\xc2\xb9", "\xc2\xb2",
                                                                   "\xc2\xb3"};
  for (std::string_view superscript : superscripts)
    if (digit == superscript) return true;
  return digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9';
}

const char* ComponentReason(std::string_view name) {
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == ':') return "the name holds ':', which Windows reads as a drive or a stream";
    if (byte < 0x20 || std::string_view("<>\"|?*\\").find(c) != std::string_view::npos)
      return "the name holds a character that Windows does not allow in names";
  }
  if (name.back() == '.' || name.back() == ' ')
    return "the name ends with a dot or a space, which Windows drops";
  if (IsDeviceName(name)) return "the name is one that Windows keeps for a device";
  return nullptr;
}

}  // namespace

const char* UnsafeNameReason(std::string_view relative) {
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view name = relative.substr(start, end - start);
    if (!name.empty() && name != "." && name != "..") {
      if (const char* reason = ComponentReason(name)) return reason;
    }
    start = end + 1;
  }
  return nullptr;
}

}  // namespace kolvane::platform
