/*
 * Turns each test entry into a RawEntry, in the order given, and leaves layout and offsets to
 * BuildRawZipParts.
 */
#include "archive_read/handmade_archive.h"

#include <utility>

namespace kolvane::testing {

HandmadeArchive MakeArchive(const std::vector<HandmadeEntry>& entries, const std::string& comment) {
  std::vector<RawEntry> raw;
  for (const HandmadeEntry& entry : entries) {
    // Version 2.0 needed and made by; the DOS archive attribute.
    RawEntry one(entry.name, entry.content, entry.dosDateTime,
                 static_cast<uint16_t>(entry.flags), 0x20, entry.comment);
    // Both headers get the same bytes; tests that need them to differ, as Zip64Entry does, fill a
    // RawEntry directly.
    one.localExtra = entry.extra;
    one.centralExtra = entry.extra;
    // The high byte stays 0, MS-DOS, which makes 0x20 a DOS attribute.
    one.versionMadeBy = 20;
    one.method = static_cast<uint16_t>(entry.method);
    one.password = entry.password;
    raw.push_back(std::move(one));
  }
  RawZipLayout layout;
  layout.comment = comment;
  return BuildRawZipParts(raw, layout);
}

}  // namespace kolvane::testing
