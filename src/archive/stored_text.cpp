#include "archive/stored_text.h"

#include "archive/archive_types.h"
#include "archive/write/writer_output.h"
#include "platform/platform.h"

namespace kolvane {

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
  if (IsUtf8Text(stored.data(), stored.size(), "", 0)) return std::string(stored);
  return platform::UnflaggedToText(stored);
}

std::string StoreUnflaggedText(std::string_view text) {
  std::string stored;
  if (platform::TextToUnflagged(text, &stored)) return stored;
  return std::string(text);
}

}  // namespace kolvane
