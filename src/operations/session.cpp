#include "operations/session.h"

#include <utility>

#include "archive/read/archive_reader.h"
#include "archive/write/archive_writer.h"

namespace kolvane {

bool Session::Open(std::string path) {
  if (reader_ != nullptr) Close();
  reader_ = ArchiveReader::Open(path);
  currentEntry_ = 0;
  path_ = std::move(path);
  return reader_ != nullptr;
}

bool Session::Create(std::string path, std::string comment) {
  if (writer_ != nullptr) Close();
  comment_ = std::move(comment);
  writer_ = ArchiveWriter::Open(path);
  currentEntry_ = 0;
  if (writer_ == nullptr) return false;
  path_ = std::move(path);
  return true;
}

void Session::Close() {
  // The members are cleared before the engine runs, so nothing can reach a half-closed
  // reader or writer through them.
  if (ArchiveWriter* writer = std::exchange(writer_, nullptr))
    ArchiveWriter::Close(writer, comment_.c_str());
  if (ArchiveReader* reader = std::exchange(reader_, nullptr)) ArchiveReader::Close(reader);
  path_.clear();
  currentEntry_ = 0;
}

ArchiveWriter* Session::TakeBackWriter() { return std::exchange(writer_, nullptr); }

void Session::GoToEntry(int32_t n) {
  if (reader_ == nullptr || n == currentEntry_) return;
  // Stepping forward from a record that could not be read fails at once and moves nothing.
  if (n > currentEntry_ && !reader_->currentValid) return;
  // One jump through the directory index, to where the steps would end: forward from the
  // current entry, or backwards (or to a negative number, 2^32 + n steps) from the first.
  GoToEntryNumber(reader_, static_cast<uint32_t>(n), &currentEntry_);
}

}  // namespace kolvane
