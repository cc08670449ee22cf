/*
 * Chooses the text of an entry's name or comment from two places: a Unicode block in the extra
 * field, or the stored header bytes when that block is absent or fails a check. Names and comments
 * go through the same block test, which sees the stored field uncut; only the fallback stops at
 * the first NUL and converts by the flags. The cutting helper stands apart and expects UTF-8.
 */
#include "archive/read/entry_text.h"

#include <cstring>

#include "archive/codec/crc32.h"
#include "archive/extra_field.h"
#include "archive/stored_text.h"

namespace kolvane {

namespace {

namespace zf = zipformat;

constexpr unsigned char UnicodeBlockVersion = 1;
constexpr size_t UnicodeBlockHeaderSize = 5;  // version, CRC-32 of the stored bytes

bool IsWellFormedText(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    if (c == '\0') return false;
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  }
  // IsUtf8Text is false for pure ASCII, so ASCII is accepted on its own; an empty text passes this
  // way too.
  return ascii || IsUtf8Text(text.data(), text.size(), "", 0);
}

std::string UpToNul(std::string_view stored) {
  const void* nul = std::memchr(stored.data(), 0, stored.size());
  return std::string(stored.substr(
      0, nul ? static_cast<size_t>(static_cast<const char*>(nul) - stored.data()) : stored.size()));
}

}  // namespace

std::optional<std::string> UnicodeBlockText(const unsigned char* extra, size_t extraLength,
                                            uint16_t id, std::string_view stored) {
  ExtraBlock block;
  if (!FindExtraBlock(extra, extraLength, id, &block) || block.size < UnicodeBlockHeaderSize ||
      block.data[0] != UnicodeBlockVersion)
    return std::nullopt;
  // The size check above guarantees that the four CRC bytes at offset 1 are there.
  if (zf::GetU32(block.data + 1) != codec::Crc32(0, stored.data(), stored.size()))
    return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(block.data) + UnicodeBlockHeaderSize,
                        block.size - UnicodeBlockHeaderSize);
  if (!IsWellFormedText(text)) return std::nullopt;
  return std::string(text);
}

std::string EntryNameText(std::string_view storedName, uint32_t flags, const unsigned char* extra,
                          size_t extraLength, bool* fromBlock) {
  std::optional<std::string> field =
      UnicodeBlockText(extra, extraLength, ExtraUnicodePath, storedName);
  // An empty name would leave the entry nothing to be found or extracted by.
  const bool useBlock = field && !field->empty();
  if (fromBlock != nullptr) *fromBlock = useBlock;
  return useBlock ? std::move(*field) : StoredEntryText(UpToNul(storedName), flags);
}

std::string EntryCommentText(std::string_view storedComment, uint32_t flags,
                             const unsigned char* extra, size_t extraLength, bool* fromBlock) {
  std::optional<std::string> field =
      UnicodeBlockText(extra, extraLength, ExtraUnicodeComment, storedComment);
  // Unlike an empty name, an empty comment in the block counts and hides the stored bytes.
  if (fromBlock != nullptr) *fromBlock = field.has_value();
  return field ? std::move(*field) : StoredEntryText(UpToNul(storedComment), flags);
}

std::string CutTextAt(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  // text[limit] exists because the text is longer than the limit. For the bytes 61 E2 82 AC and
  // limit 3, the loop steps back from AC over 82 to E2 at index 1, leaving only 61.
  size_t end = limit;
  // Back to the start of the sequence that the limit falls into.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace kolvane
