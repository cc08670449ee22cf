// An entry's name and comment as the program's text, from what its central record holds: the
// stored bytes, the flags and the extra field. Writers that keep a name in a local code page
// may add its UTF-8 form in a Unicode path block (0x7075), and the comment's in a Unicode
// comment block (0x6375): a version byte (1), the CRC-32 of the bytes stored in the header,
// then the UTF-8 text. Such a block counts only while it still describes those bytes: a tool
// that rewrote the stored name without knowing the block left a CRC-32 that no longer matches.
// Every reader of entry text (lookups, listings, the control, extraction, rewrites, the
// self-extractor) goes through these, so that all of them see one name for an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kolvane {

// The UTF-8 text of the block `id` (0x7075 or 0x6375) in `extra` when it counts for `stored`,
// the header's bytes as they are (the whole field, NULs included): the block lies wholly
// inside the extra field, is at least 5 bytes, has version 1 and the CRC-32 of `stored`, and
// its text is well-formed UTF-8 without NUL. Anything else: nullopt, the stored bytes stand.
std::optional<std::string> UnicodeBlockText(const unsigned char* extra, size_t extraLength,
                                            uint16_t id, std::string_view stored);

// The entry's name: the Unicode path block's text when it counts (and is not empty), else the
// stored bytes up to their first NUL as StoredEntryText reads them. *fromBlock, when given,
// tells which.
std::string EntryNameText(std::string_view storedName, uint32_t flags, const unsigned char* extra,
                          size_t extraLength, bool* fromBlock = nullptr);
// The entry's comment likewise, from the Unicode comment block.
std::string EntryCommentText(std::string_view storedComment, uint32_t flags,
                             const unsigned char* extra, size_t extraLength,
                             bool* fromBlock = nullptr);

// `text` cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string CutTextAt(std::string text, size_t limit);

}  // namespace kolvane
