// AddFileFromMemory: one entry whose content the host hands over through GetData.
#include "archive/write/archive_writer.h"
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
  std::string password = control.m_password;
  platform::WipeOnExit wipePassword(password);
  const bool preservePaths = control.m_preservePaths;
  RequireSession(control);

  NewEntry entry = DescribeNewEntry(EntryNameForMemory(filename, control.m_basePath, preservePaths),
                                    fileDate, fileAttrib, comment);
  AddEntry(control, password, entry, [&](const RouteState& route) {
    // With no handler connected nobody can end the data, so the entry stays empty.
    std::string piece;
    int32_t endOfFile = 0;
    while (endOfFile == 0 && control.HasEventHandlers()) {
      control.FireGetData(filename, piece, endOfFile);
      if (piece.empty()) continue;
      ArchiveWriter* writer = RouteWriter(control, route);
      if (writer == nullptr ||
          WriteEntryData(writer, piece.data(), static_cast<uint32_t>(piece.size())) != Ok)
        return false;
    }
    return true;
  });
  return 0;
}

}  // namespace kolvane
