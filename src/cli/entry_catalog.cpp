#include "cli/entry_catalog.h"

#include "cli/cli_support.h"
#include "cli/json_text.h"
#include "cli/name_text.h"
#include "archive/archive_types.h"
#include "kolvane/date_conversion.h"

namespace kolvane::cli {

bool ReadCatalogEntry(HostAccess& host, int32_t index, CatalogEntry* entry, bool withDates) {
  EntryRecord record;
  if (!host.EntryRecordAt(index, &record, withDates)) return false;
  entry->index = index;
  entry->storedName = std::move(record.storedName);
  entry->localHeaderOffset = record.localHeaderOffset;
  entry->flags = record.flags;
  const bool utf8 = (entry->flags & FlagUtf8Text) != 0;
  entry->name = StoredTextAsUtf8(entry->storedName, utf8);
  entry->size = record.uncompressedSize;
  entry->packed = record.compressedSize;
  entry->crc32 = record.crc32;
  entry->method = record.method;
  entry->versionMadeBy = record.versionMadeBy;
  entry->versionNeeded = record.versionNeeded;
  entry->attributes = record.externalAttributes;
  entry->encrypted = (entry->flags & FlagEncrypted) != 0;
  entry->isFolder = record.isFolder;
  if (!withDates) {
    entry->date = 0;
    entry->exactDate = false;
    entry->comment.clear();
    return true;
  }
  // The time that extraction gives the file, as peers list it.
  entry->exactDate =
      record.hasExactTime && UtcSecondsToLocalDate(record.exactSeconds, &entry->date);
  if (!entry->exactDate) entry->date = CalendarTimeToDate(DosDateToFileTime(record.dosDateTime));
  entry->comment = record.commentLength == 0
                       ? std::string()
                       : StoredTextAsUtf8(FromText(host.Control().FileComment(index)), utf8);
  return true;
}

std::vector<CatalogEntry> ReadCatalog(CKolvaneCtrl& control) {
  std::vector<CatalogEntry> entries;
  const int32_t count = control.FileCount();
  HostAccess host(control);
  for (int32_t i = 0; i < count; ++i) {
    CatalogEntry entry;
    if (!ReadCatalogEntry(host, i, &entry)) break;
    entries.push_back(std::move(entry));
  }
  return entries;
}

namespace {

char FoldedLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string EntrySelection::Key(const std::string& name) const {
  if (!m_rules.ignoreCase) return name;
  std::string key = name;
  for (char& c : key) c = FoldedLetter(c);
  return key;
}

EntrySelection::EntrySelection(const CommandLine& line, std::vector<std::string> patterns)
    : m_patterns(std::move(patterns)), m_used(m_patterns.size(), false) {
  m_rules.ignoreCase = line.ignoreCase;
  m_rules.slashStopsWildcard = line.slashStopsWildcard;
  for (size_t i = 0; i < m_patterns.size(); ++i) {
    if (HasPatternCharacters(m_patterns[i]))
      m_wildcards.emplace_back(NamePattern(m_patterns[i], m_rules), i);
    else
      m_names[Key(m_patterns[i])].push_back(i);
  }
  for (const std::string& pattern : line.excludes) {
    if (HasPatternCharacters(pattern))
      m_excludeWildcards.emplace_back(pattern, m_rules);
    else
      m_excludedNames[Key(pattern)];
  }
}

bool EntrySelection::Excludes(const std::string& name) const {
  if (!m_excludedNames.empty() && m_excludedNames.count(Key(name)) != 0) return true;
  for (const NamePattern& pattern : m_excludeWildcards)
    if (pattern.Matches(name)) return true;
  return false;
}

bool EntrySelection::Selects(const std::string& name) const {
  bool selected = m_patterns.empty();
  if (!m_names.empty()) {
    const auto found = m_names.find(Key(name));
    if (found != m_names.end()) {
      selected = true;
      for (size_t i : found->second) m_used[i] = true;
    }
  }
  for (const auto& [pattern, number] : m_wildcards) {
    if (pattern.Matches(name)) {
      selected = true;
      m_used[number] = true;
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
