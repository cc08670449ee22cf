#include "cli/entry_catalog.h"

#include "cli/cli_support.h"
#include "cli/json_text.h"
#include "cli/name_text.h"
#include "control/ole_date.h"
#include "operations/extract_operations.h"

namespace kolvane::cli {

std::vector<CatalogEntry> ReadCatalog(CKolvaneCtrl& control) {
  std::vector<CatalogEntry> entries;
  const int32_t count = control.FileCount();
  std::vector<unsigned char> extra;
  for (int32_t i = 0; i < count; ++i) {
    FoundEntry found;
    CatalogEntry entry;
    if (!ExtractOperations::EntryRecordAt(control, i, &found, &entry.localHeaderOffset)) break;
    entry.index = i;
    entry.storedName = found.storedName;
    entry.flags = found.info.flags;
    const bool utf8 = (entry.flags & FlagUtf8Text) != 0;
    entry.name = StoredTextAsUtf8(found.storedName, utf8);
    entry.size = found.info.uncompressedSize;
    entry.packed = found.info.compressedSize;
    entry.crc32 = found.info.crc;
    entry.method = found.info.compressionMethod;
    entry.versionMadeBy = found.info.versionMadeBy;
    entry.versionNeeded = found.info.versionNeeded;
    entry.attributes = found.info.externalAttributes;
    entry.encrypted = (entry.flags & FlagEncrypted) != 0;
    entry.isFolder = IsFolderEntry(found);
    // The time that extraction gives the file, as peers list it.
    ExactTime exact;
    entry.exactDate = ExtractOperations::CurrentExactTime(control, found.info, &extra, &exact) &&
                      UtcSecondsToLocalDate(exact.seconds, &entry.date);
    if (!entry.exactDate) entry.date = EntryTimeToDate(DosDateToFileTime(found.info.dosDateTime));
    entry.comment = StoredTextAsUtf8(FromText(control.FileComment(i)), utf8);
    entries.push_back(std::move(entry));
  }
  return entries;
}

EntrySelection::EntrySelection(const CommandLine& line, std::vector<std::string> patterns)
    : m_patterns(std::move(patterns)), m_excludes(line.excludes), m_used(m_patterns.size(), false) {
  m_rules.ignoreCase = line.ignoreCase;
  m_rules.slashStopsWildcard = line.slashStopsWildcard;
}

bool EntrySelection::Excludes(const std::string& name) const {
  for (const std::string& pattern : m_excludes)
    if (MatchNamePattern(name, pattern, m_rules)) return true;
  return false;
}

bool EntrySelection::Selects(const std::string& name) const {
  bool selected = m_patterns.empty();
  for (size_t i = 0; i < m_patterns.size(); ++i) {
    if (MatchNamePattern(name, m_patterns[i], m_rules)) {
      selected = true;
      m_used[i] = true;
    }
  }
  return selected && !Excludes(name);
}

std::vector<std::string> EntrySelection::Unused() const {
  std::vector<std::string> unused;
  for (size_t i = 0; i < m_patterns.size(); ++i)
    if (!m_used[i]) unused.push_back(m_patterns[i]);
  return unused;
}

std::string JsonNameFields(const CatalogEntry& entry) {
  std::string fields = "\"name\": " + JsonString(TextOf(entry.name));
  if (entry.name != entry.storedName)
    fields += ", \"name_bytes\": \"" + HexBytes(entry.storedName) + "\"";
  return fields;
}

}  // namespace kolvane::cli
