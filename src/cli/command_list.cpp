// kolvane list: a table of the entries, or JSON with --json.
#include <cstdio>
#include <string>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/json_text.h"

namespace kolvane::cli {

namespace {

struct EntryRow {
  std::string name;
  uint32_t size;
  uint32_t packed;
  Date date;
  uint32_t attributes;
  bool encrypted;
  std::string comment;
  Text nameText;
  Text commentText;
};

EntryRow ReadRow(CKolvaneCtrl& control, int32_t index) {
  EntryRow row;
  row.nameText = control.Filename(index);
  row.name = FromText(row.nameText);
  row.size = static_cast<uint32_t>(control.FileSize(index));
  row.packed = static_cast<uint32_t>(control.FileSizeZ(index));
  row.date = control.FileDate(index);
  row.attributes = static_cast<uint32_t>(control.FileAttribute(index));
  row.encrypted = control.IsCrypted(index);
  row.commentText = control.FileComment(index);
  row.comment = FromText(row.commentText);
  return row;
}

void PrintJson(CKolvaneCtrl& control, int32_t count) {
  std::string out = "{\"comment\": " + JsonString(control.GlobalComment()) + ", \"entries\": [";
  for (int32_t i = 0; i < count; ++i) {
    EntryRow row = ReadRow(control, i);
    out += i ? ",\n  " : "\n  ";
    out += "{\"name\": " + JsonString(row.nameText) + ", \"size\": " + std::to_string(row.size) +
           ", \"packed\": " + std::to_string(row.packed) + ", \"date\": " +
           JsonString(TextOf(FormatDate(row.date, true))) +
           ", \"attributes\": " + std::to_string(row.attributes) +
           ", \"encrypted\": " + (row.encrypted ? "true" : "false") +
           ", \"comment\": " + JsonString(row.commentText) + "}";
  }
  out += count ? "\n]}\n" : "]}\n";
  std::fputs(out.c_str(), stdout);
}

void PrintTable(CKolvaneCtrl& control, int32_t count) {
  std::printf("%10s %10s  %-19s  %-8s %s  %s\n", "Size", "Packed", "Date       Time",
              "Attr", "E", "Name");
  std::printf("---------- ----------  -------------------  -------- -  ----\n");
  uint64_t totalSize = 0, totalPacked = 0;
  for (int32_t i = 0; i < count; ++i) {
    EntryRow row = ReadRow(control, i);
    totalSize += row.size;
    totalPacked += row.packed;
    std::printf("%10u %10u  %-19s  %08x %s  %s%s%s\n", row.size, row.packed,
                FormatDate(row.date, false).c_str(), row.attributes, row.encrypted ? "*" : " ",
                Printable(row.name).c_str(), row.comment.empty() ? "" : "  ",
                Printable(row.comment).c_str());
  }
  std::printf("---------- ----------                                ----\n");
  std::printf("%10llu %10llu  %d %s\n", static_cast<unsigned long long>(totalSize),
              static_cast<unsigned long long>(totalPacked), count,
              count == 1 ? "entry" : "entries");
  std::string comment = FromText(control.GlobalComment());
  if (!comment.empty()) std::printf("comment: %s\n", Printable(comment).c_str());
}

}  // namespace

int RunList(CommandContext& context) {
  CKolvaneCtrl& control = context.control;
  control.OpenZip(TextOf(context.line.operands[0]));
  int32_t count = control.FileCount();
  if (context.line.json)
    PrintJson(control, count);
  else
    PrintTable(control, count);
  control.Close();
  return ExitSuccess;
}

}  // namespace kolvane::cli
