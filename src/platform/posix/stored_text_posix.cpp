// On POSIX, text stored without the UTF-8 flag is taken byte for byte: names are the bytes
// the file system gave, and the writer marks those that are well-formed UTF-8.
#include "platform/platform.h"

namespace kolvane::platform {

bool StoresTextAsIs() { return true; }

std::string UnflaggedToText(std::string_view stored) { return std::string(stored); }

bool TextToUnflagged(std::string_view text, std::string* stored) {
  stored->assign(text);
  return true;
}

}  // namespace kolvane::platform
