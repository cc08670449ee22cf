/*
 * Fills message templates by plain text search instead of printf, with control bytes in names
 * replaced first.
 */
#include "sfx/message_text.h"

#include <string_view>

namespace kolvane::sfx {

namespace {

std::string Replace(std::string_view format, std::string_view hole, const std::string& text) {
  const size_t at = format.find(hole);
  if (at == std::string_view::npos) return std::string(format);
  // The inserted text is not searched again, so a name that itself contains %s is shown as it
  // stands.
  return std::string(format.substr(0, at)) + text + std::string(format.substr(at + hole.size()));
}

}  // namespace

std::string PrintableName(const std::string& name) {
  std::string printable = name;
  for (char& c : printable) {
    // Where char is signed, 0xC3 would compare as -61, below 0x20, and UTF-8 names would turn into
    // question marks.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return printable;
}

std::string WithName(const char* format, const std::string& name) {
  return Replace(format, "%s", PrintableName(name));
}

std::string WithCount(const char* format, uint64_t count) {
  return Replace(format, "%d", std::to_string(count));
}

}  // namespace kolvane::sfx
