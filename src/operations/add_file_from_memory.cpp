// AddFileFromMemory: one entry whose content the host hands over through GetData.
#include <algorithm>

#include "archive/write/archive_writer.h"
#include "control/event_hub.h"
#include "operations/add_operations.h"

namespace kolvane {

int32_t AddOperations::AddFromMemory(const Operation& op, const std::string& filename,
                                     Date fileDate, int32_t fileAttrib,
                                     const std::string& comment) {
  std::string password = op.settings.password;
  platform::WipeOnExit wipePassword(password);
  const bool preservePaths = op.settings.preservePaths;
  RequireSession(op);

  NewEntry entry =
      DescribeNewEntry(EntryNameForMemory(filename, op.settings.basePath, preservePaths), fileDate,
                       fileAttrib, comment);
  AddEntry(op, password, entry, [&](const RouteState& route) {
    // With no handler connected nobody can end the data, so the entry stays empty.
    std::string piece;
    int32_t endOfFile = 0;
    while (endOfFile == 0 && op.events.HasHandlers()) {
      op.events.FireGetData(filename, piece, endOfFile);
      if (piece.empty()) continue;
      ArchiveWriter* writer = RouteWriter(op, route);
      if (writer == nullptr ||
          writer->WriteEntryData(piece.data(), static_cast<uint32_t>(piece.size())) != Ok)
        return false;
    }
    return true;
  });
  return 0;
}

int32_t AddOperations::AddBytes(const Operation& op, const std::string& filename, Date fileDate,
                                int32_t fileAttrib, const std::string& comment, const char* data,
                                size_t size) {
  std::string password = op.settings.password;
  platform::WipeOnExit wipePassword(password);
  RequireSession(op);

  NewEntry entry = DescribeNewEntry(
      EntryNameForMemory(filename, op.settings.basePath, op.settings.preservePaths), fileDate,
      fileAttrib, comment);
  // The writer takes 32-bit lengths, so the bytes go in pieces; the same bytes serve a
  // second pass when the route must write the entry again.
  const auto writeAll = [&](const RouteState& route) {
    constexpr size_t piece = size_t{1} << 20;
    for (size_t at = 0; at < size; at += piece) {
      ArchiveWriter* writer = RouteWriter(op, route);
      const uint32_t length = static_cast<uint32_t>(std::min(piece, size - at));
      if (writer == nullptr || writer->WriteEntryData(data + at, length) != Ok) return false;
    }
    return true;
  };
  AddEntry(op, password, entry, writeAll, writeAll);
  return 0;
}

}  // namespace kolvane
