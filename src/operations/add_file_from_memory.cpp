// AddFileFromMemory: one entry whose content the host hands over through GetData.
#include <algorithm>

#include "archive/write/archive_writer.h"
#include "control/event_hub.h"
#include "operations/add_operations.h"

namespace kolvane {

int32_t CKolvaneCtrl::AddFileFromMemory(const Text& filename, int32_t fileSize, Date fileDate,
                                        int32_t fileAttrib, const Text& comment) {
  (void)fileSize;  // the entry holds what GetData delivers, whatever the host announced
  return AddOperations::AddFromMemory(*this, platform::TextToAnsi(filename), fileDate,
                                      fileAttrib, platform::TextToAnsi(comment));
}

int32_t AddOperations::AddFromMemory(CKolvaneCtrl& control, const std::string& filename,
                                     Date fileDate, int32_t fileAttrib,
                                     const std::string& comment) {
  std::string password = control.m_settings->password;
  platform::WipeOnExit wipePassword(password);
  const bool preservePaths = control.m_settings->preservePaths;
  RequireSession(control);

  NewEntry entry = DescribeNewEntry(EntryNameForMemory(filename, control.m_settings->basePath, preservePaths),
                                    fileDate, fileAttrib, comment);
  AddEntry(control, password, entry, [&](const RouteState& route) {
    // With no handler connected nobody can end the data, so the entry stays empty.
    std::string piece;
    int32_t endOfFile = 0;
    while (endOfFile == 0 && control.m_events->HasHandlers()) {
      control.m_events->FireGetData(filename, piece, endOfFile);
      if (piece.empty()) continue;
      ArchiveWriter* writer = RouteWriter(control, route);
      if (writer == nullptr ||
          writer->WriteEntryData(piece.data(), static_cast<uint32_t>(piece.size())) != Ok)
        return false;
    }
    return true;
  });
  return 0;
}

int32_t AddOperations::AddBytes(CKolvaneCtrl& control, const std::string& filename,
                                Date fileDate, int32_t fileAttrib, const std::string& comment,
                                const char* data, size_t size) {
  std::string password = control.m_settings->password;
  platform::WipeOnExit wipePassword(password);
  RequireSession(control);

  NewEntry entry = DescribeNewEntry(
      EntryNameForMemory(filename, control.m_settings->basePath, control.m_settings->preservePaths), fileDate,
      fileAttrib, comment);
  // The writer takes 32-bit lengths, so the bytes go in pieces; the same bytes serve a
  // second pass when the route must write the entry again.
  const auto writeAll = [&](const RouteState& route) {
    constexpr size_t piece = size_t{1} << 20;
    for (size_t at = 0; at < size; at += piece) {
      ArchiveWriter* writer = RouteWriter(control, route);
      const uint32_t length = static_cast<uint32_t>(std::min(piece, size - at));
      if (writer == nullptr || writer->WriteEntryData(data + at, length) != Ok) return false;
    }
    return true;
  };
  AddEntry(control, password, entry, writeAll, writeAll);
  return 0;
}

}  // namespace kolvane
