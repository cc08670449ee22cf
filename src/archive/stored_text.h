// Names and comments between the program's text (UTF-8) and the bytes an archive stores.
// An entry's name and comment share one flag (bit 11): set, both are UTF-8; clear, both are
// in the writing system's code page. The archive comment has no flag of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kolvane {

// Stored name or comment bytes of an entry with `flags`, as the program's text.
std::string StoredEntryText(std::string_view stored, uint32_t flags);

// How an entry's name and comment are stored: in the code page with the flag clear when it
// holds both (what old readers expect), else both as UTF-8 with the flag set.
struct EntryTextForm {
  std::string name;
  std::string comment;
  bool utf8 = false;
};
EntryTextForm StoreEntryText(std::string_view name, std::string_view comment);

// Text that carries no flag (the archive comment, a password, text data of the events):
// stored in the code page when it holds it, else as UTF-8; read back as UTF-8 when the bytes
// are well-formed UTF-8 holding more than ASCII, else from the code page.
std::string StoredUnflaggedText(std::string_view stored);
std::string StoreUnflaggedText(std::string_view text);

// True when name and comment hold non-ASCII bytes that are all well-formed UTF-8, so that
// the entry is marked as carrying UTF-8 text.
bool IsUtf8Text(const char* name, size_t nameLength, const char* comment, size_t commentLength);

}  // namespace kolvane
