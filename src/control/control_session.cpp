// The archive session: at most one archive open for reading (m_reader) and one being created
// (m_writer), and the current entry that the information methods and GoToEntry move.
#include <string>
#include <utility>

#include "archive/read/archive_reader.h"
#include "archive/stored_text.h"
#include "archive/write/archive_writer.h"
#include "control/control_errors.h"
#include "kolvane/KolvaneCtrl.h"
#include "platform/platform.h"

namespace kolvane {

int32_t CKolvaneCtrl::OpenZip(const Text& file) {
  // An open reader is replaced; an archive being created alone stays open beside the new one.
  if (m_reader != nullptr) Close();
  if (file.find(u'\0') != Text::npos) ThrowError(ErrorCouldNotOpenZip, TextPathWithNul);
  std::string path = platform::TextToAnsi(file);
  m_reader = ArchiveReader::Open(path);
  m_currentEntry = 0;
  m_zipPath = std::move(path);  // also when the open failed
  if (m_reader == nullptr) ThrowError(ErrorCouldNotOpenZip, TextCouldNotOpenZip);
  return 0;
}

int32_t CKolvaneCtrl::CreateZip(const Text& filename, const Text& comment) {
  // A previous archive being created is finished first (with its own comment).
  if (m_writer != nullptr) Close();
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
  m_zipComment = std::move(storedComment);
  std::string path = platform::TextToAnsi(filename);
  m_writer = ArchiveWriter::Open(path);
  m_currentEntry = 0;
  if (m_writer == nullptr) ThrowError(ErrorCouldNotOpenZip, TextCouldNotOpenZip);
  m_zipPath = std::move(path);
  return 0;
}

int32_t CKolvaneCtrl::Close() {
  // The members are cleared before the engine runs, so nothing can reach a half-closed
  // reader or writer through them.
  if (ArchiveWriter* writer = std::exchange(m_writer, nullptr))
    ArchiveWriter::Close(writer, m_zipComment.c_str());  // its result is not reported
  if (ArchiveReader* reader = std::exchange(m_reader, nullptr)) ArchiveReader::Close(reader);
  m_zipPath.clear();
  m_currentEntry = 0;
  return 0;
}

void CKolvaneCtrl::GoToEntry(int32_t n) {
  if (m_reader == nullptr || n == m_currentEntry) return;
  // Stepping forward from a record that could not be read fails at once and moves nothing.
  if (n > m_currentEntry && !m_reader->currentValid) return;
  // One jump through the directory index, to where the steps would end: forward from the
  // current entry, or backwards (or to a negative number, 2^32 + n steps) from the first.
  GoToEntryNumber(m_reader, static_cast<uint32_t>(n), &m_currentEntry);
}

}  // namespace kolvane
