/*
 * Converts names and comments between the program's UTF-8 and stored bytes; the platform decides
 * whether bytes pass through unchanged or go by way of a code page. Entry text is read back by its
 * flag, while unflagged text is recognised by its content, using the same UTF-8 classifier that
 * sets the flag on platforms storing bytes as they are. Storing falls back to UTF-8 when the code
 * page conversion fails.
 */
#include "archive/stored_text.h"

#include "archive/archive_types.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is not one.
size_t Utf8SequenceLength(const unsigned char* text, size_t length, size_t i) {
  unsigned char lead = text[i];
  size_t count;
  uint32_t codePoint;
  if (lead < 0x80) return 1;
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2 and need no overlong
  // check below.
  if (lead >= 0xc2 && lead <= 0xdf) { count = 2; codePoint = lead & 0x1f; }
  else if (lead >= 0xe0 && lead <= 0xef) { count = 3; codePoint = lead & 0x0f; }
  else if (lead >= 0xf0 && lead <= 0xf4) { count = 4; codePoint = lead & 0x07; }
  else return 0;
  if (length - i < count) return 0;
  for (size_t k = 1; k < count; ++k) {
    if ((text[i + k] & 0xc0) != 0x80) return 0;
    // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    codePoint = (codePoint << 6) | (text[i + k] & 0x3f);
  }
  bool overlong = (count == 3 && codePoint < 0x800) || (count == 4 && codePoint < 0x10000);
  bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
  if (overlong || surrogate || codePoint > 0x10ffff) return 0;
  return count;
}

// 1: ASCII only, 2: well-formed UTF-8 with non-ASCII characters, 0: not UTF-8.
int ClassifyText(const char* text, size_t length) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  int kind = 1;
  for (size_t i = 0; i < length;) {
    size_t step = Utf8SequenceLength(bytes, length, i);
    if (step == 0) return 0;
    if (step > 1) kind = 2;
    i += step;
  }
  return kind;
}

}  // namespace

bool IsUtf8Text(const char* name, size_t nameLength, const char* comment, size_t commentLength) {
  int nameKind = ClassifyText(name, nameLength);
  int commentKind = ClassifyText(comment, commentLength);
  // One flag covers both texts, so a single malformed one rules it out, and plain ASCII in both
  // leaves it clear.
  return nameKind != 0 && commentKind != 0 && (nameKind == 2 || commentKind == 2);
}

namespace {

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string StoredEntryText(std::string_view stored, uint32_t flags) {
  if ((flags & FlagUtf8Text) != 0 || platform::StoresTextAsIs()) return std::string(stored);
  return platform::UnflaggedToText(stored);
}

EntryTextForm StoreEntryText(std::string_view name, std::string_view comment) {
  EntryTextForm form;
  if (platform::StoresTextAsIs()) {
    // The bytes go in as they are; those that read as UTF-8 are marked so.
    form.name.assign(name);
    form.comment.assign(comment);
    form.utf8 = IsUtf8Text(name.data(), name.size(), comment.data(), comment.size());
    return form;
  }
  // Both texts must convert. If only the name did, its converted form is overwritten below, so
  // that the two cannot end up in different encodings under one flag.
  if (platform::TextToUnflagged(name, &form.name) &&
      platform::TextToUnflagged(comment, &form.comment))
    return form;
  form.name.assign(name);
  form.comment.assign(comment);
  form.utf8 = true;
  return form;
}

std::string StoredUnflaggedText(std::string_view stored) {
  if (platform::StoresTextAsIs() || IsAscii(stored)) return std::string(stored);
  // Tested before the code page, because StoreUnflaggedText leaves UTF-8 behind for text that the
  // code page could not hold.
  if (IsUtf8Text(stored.data(), stored.size(), "", 0)) return std::string(stored);
  return platform::UnflaggedToText(stored);
}

std::string StoreUnflaggedText(std::string_view text) {
  std::string stored;
  if (platform::TextToUnflagged(text, &stored)) return stored;
  return std::string(text);
}

}  // namespace kolvane
