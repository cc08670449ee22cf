// kolvane list: a table of the entries, or JSON with --json.
#include <cstdio>
#include <string>

#include "cli/archive_access.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/entry_catalog.h"
#include "cli/json_text.h"
#include "cli/name_text.h"
#include "kolvane/host_access.h"

namespace kolvane::cli {

namespace {

// Gives base 8 with no leading zero: 33188 becomes "100644". A 32-bit value needs at most 11 octal
// digits, so 16 bytes also leave room for the terminator.
std::string Octal(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%o", value);
  return text;
}

// The attributes as a Unix mode ("-rw-r--r--") for an entry made on Unix, whose mode is in
// the high 16 bits; otherwise the DOS attribute bits in hexadecimal.
std::string AttributeText(const CatalogEntry& row) {
  char text[16];
  if (!row.MadeOnUnix() || row.UnixMode() == 0) {
    std::snprintf(text, sizeof text, "%08x", row.attributes);
    return text;
  }
  const uint32_t mode = row.UnixMode();
  char type = '?';
  switch (mode & 0170000) {
    case 0100000: type = '-'; break;
    case 0040000: type = 'd'; break;
    case 0120000: type = 'l'; break;
    case 0020000: type = 'c'; break;
    case 0060000: type = 'b'; break;
    case 0010000: type = 'p'; break;
    case 0140000: type = 's'; break;
    case 0: type = row.isFolder ? 'd' : '-'; break;  // permissions only
    default: break;
  }
  std::string shown(1, type);
  const char* letters = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit) shown += (mode & (0400u >> bit)) ? letters[bit] : '-';
  // set-user-id, set-group-id and sticky replace the execute letters, as ls shows them
  const struct { uint32_t flag; size_t at; char withX, withoutX; } special[] = {
      {04000, 3, 's', 'S'}, {02000, 6, 's', 'S'}, {01000, 9, 't', 'T'}};
  for (const auto& s : special)
    if (mode & s.flag) shown[s.at] = shown[s.at] == 'x' ? s.withX : s.withoutX;
  return shown;
}

// The object is built in one string and written once. Without entries the array closes on the same
// line, as "entries": [].
void PrintJson(const std::vector<const CatalogEntry*>& entries, const std::string& comment) {
  std::string out = "{\"comment\": " + JsonString(TextOf(comment)) + ", \"entries\": [";
  for (size_t i = 0; i < entries.size(); ++i) {
    const CatalogEntry& row = *entries[i];
    // The separator goes in front of each entry but the first, so no comma trails the last one.
    out += i ? ",\n  " : "\n  ";
    out += '{';
    out += JsonNameFields(row) + ", \"size\": " + std::to_string(row.size) +
           ", \"packed\": " + std::to_string(row.packed) +
           ", \"date\": " + JsonString(TextOf(FormatDateWithOffset(row.date))) +
           ", \"attributes\": " + std::to_string(row.attributes) +
           ", \"encrypted\": " + (row.encrypted ? "true" : "false") +
           ", \"comment\": " + JsonString(TextOf(row.comment)) +
           ", \"crc32\": " + std::to_string(row.crc32) +
           ", \"method\": " + std::to_string(row.method);
    // Quoted because JSON has no octal numbers: a bare 100644 would read as decimal. A
    // versionMadeBy of 798 (0x031e) has the high byte 3 and gets a mode; 20 does not.
    if (row.MadeOnUnix()) out += ", \"mode\": \"" + Octal(row.UnixMode()) + "\"";
    out += "}";
  }
  out += entries.empty() ? "]}\n" : "\n]}\n";
  std::fputs(out.c_str(), stdout);
}

void PrintTable(const std::vector<const CatalogEntry*>& entries, const std::string& comment) {
  std::printf("%10s %10s  %-19s  %-10s %s  %s\n", "Size", "Packed", "Date       Time",
              "Attr", "E", "Name");
  std::printf("---------- ----------  -------------------  ---------- -  ----\n");
  uint64_t totalSize = 0, totalPacked = 0;
  for (const CatalogEntry* entry : entries) {
    const CatalogEntry& row = *entry;
    totalSize += row.size;
    totalPacked += row.packed;
    std::printf("%10llu %10llu  %-19s  %-10s %s  %s%s%s\n",
                static_cast<unsigned long long>(row.size), static_cast<unsigned long long>(row.packed),
                FormatDate(row.date, false).c_str(), AttributeText(row).c_str(), row.encrypted ? "*" : " ",
                Printable(row.name).c_str(), row.comment.empty() ? "" : "  ",
                Printable(row.comment).c_str());
  }
  std::printf("---------- ----------                                  ----\n");
  std::printf("%10llu %10llu  %zu %s\n", static_cast<unsigned long long>(totalSize),
              static_cast<unsigned long long>(totalPacked), entries.size(),
              entries.size() == 1 ? "entry" : "entries");
  if (!comment.empty()) std::printf("comment: %s\n", Printable(comment).c_str());
}

}  // namespace

int RunList(CommandContext& context) {
  CKolvaneCtrl& control = context.control;
  ReadArchive archive(context.line.operands[0]);
  if (!archive.Open(control)) return ExitFailure;
  EntrySelection selection(context.line, {context.line.operands.begin() + 1,
                                          context.line.operands.end()});
  const std::vector<CatalogEntry>& catalog = archive.Entries();
  std::vector<const CatalogEntry*> shown;
  for (const CatalogEntry& entry : catalog)
    if (selection.Selects(entry.name)) shown.push_back(&entry);
  // The whole comment, however long; shown as text even when it is not UTF-8.
  std::string comment = StoredTextAsUtf8(
      HostAccess(control).WholeArchiveComment(), false);
  control.Close();
  if (context.line.json)
    PrintJson(shown, comment);
  else
    PrintTable(shown, comment);
  int status = ExitSuccess;
  for (const std::string& pattern : selection.Unused()) {
    PrintEntryError(pattern, "File not found in ZIP. (32004)");
    status = ExitFailure;
  }
  return status;
}

}  // namespace kolvane::cli
