// The control's archive session methods: OpenZip, CreateZip and Close over the Session,
// which owns the reader and the writer; a failed step becomes the automation error.
#include <string>
#include <utility>

#include "archive/stored_text.h"
#include "archive/write/archive_writer.h"
#include "control/control_errors.h"
#include "kolvane/KolvaneCtrl.h"
#include "operations/add_operations.h"
#include "operations/operation.h"
#include "operations/session.h"
#include "platform/platform.h"

namespace kolvane {

int32_t CKolvaneCtrl::OpenZip(const Text& file) {
  AddOperations::Settle(Context(), true);
  OpenArchive(*m_session, file);
  return 0;
}

int32_t CKolvaneCtrl::CreateZip(const Text& filename, const Text& comment) {
  AddOperations::Settle(Context(), true);
  // A previous archive being created is finished first (with its own comment).
  if (m_session->Writer() != nullptr) Close();
  // A path cut at a NUL would name another file; a comment the end record cannot hold would
  // be left out. Both are refused before any file is made.
  if (filename.find(u'\0') != Text::npos) ThrowError(ErrorCouldNotOpenZip, TextPathWithNul);
  std::string storedComment = platform::TextToAnsi(comment);
  if (StoreUnflaggedText(storedComment).size() > MaxFieldLength) {
    const std::string text = "Couldn't open output file!(the archive comment is longer than " +
                             std::to_string(MaxFieldLength) + " bytes: " +
                             platform::TextToAnsi(filename) + ")";
    ThrowError(ErrorOutputFile, text.c_str());
  }
  if (!m_session->Create(platform::TextToAnsi(filename), std::move(storedComment)))
    ThrowError(ErrorCouldNotOpenZip, TextCouldNotOpenZip);
  return 0;
}

int32_t CKolvaneCtrl::Close() {
  AddOperations::Settle(Context(), true);
  m_session->Close();  // the result of finishing a created archive is not reported
  return 0;
}

}  // namespace kolvane
