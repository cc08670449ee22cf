// A folder entry for a folder found on disk: no data, the folder's attribute word, its time
// and, on Unix, its mode and exact time as files get them.
#include "automation/ole_date.h"
#include "operations/add_operations.h"

namespace kolvane {

int32_t AddOperations::AddFolderEntry(const Operation& op, const std::string& name,
                                      const platform::FoundFile& folder,
                                      const std::string& comment) {
  RequireSession(op);
  const Date date = CalendarTimeToDate(folder.lastWrite);
  NewEntry entry =
      DescribeNewEntry(name, date, static_cast<int32_t>(folder.attributes), comment);
  AddUnixFields(folder, true, date, &entry);
  AddEntry(op, op.settings.password, entry, [](const RouteState&) { return true; });
  return 0;
}

}  // namespace kolvane
