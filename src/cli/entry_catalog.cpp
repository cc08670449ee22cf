#include "cli/entry_catalog.h"

#include "cli/cli_support.h"
#include "cli/json_text.h"
#include "cli/name_text.h"
#include "control/control_access.h"
#include "automation/ole_date.h"
#include "operations/extract_operations.h"

namespace kolvane::cli {

bool ReadCatalogEntry(CKolvaneCtrl& control, int32_t index, std::vector<unsigned char>* extra,
                      CatalogEntry* entry, bool withDates) {
  FoundEntry found;
  if (!ExtractOperations::EntryRecordAt(ControlAccess::OperationOf(control), index, &found, &entry->localHeaderOffset))
    return false;
  entry->index = index;
  entry->storedName = std::move(found.storedName);
  entry->flags = found.info.flags;
  const bool utf8 = (entry->flags & FlagUtf8Text) != 0;
  entry->name = StoredTextAsUtf8(entry->storedName, utf8);
  entry->size = found.info.uncompressedSize;
  entry->packed = found.info.compressedSize;
  entry->crc32 = found.info.crc;
  entry->method = found.info.compressionMethod;
  entry->versionMadeBy = found.info.versionMadeBy;
  entry->versionNeeded = found.info.versionNeeded;
  entry->attributes = found.info.externalAttributes;
  entry->encrypted = (entry->flags & FlagEncrypted) != 0;
  found.storedName = entry->storedName;
  entry->isFolder = IsFolderEntry(found);
  if (!withDates) {
    entry->date = 0;
    entry->exactDate = false;
    entry->comment.clear();
    return true;
  }
  // The time that extraction gives the file, as peers list it.
  ExactTime exact;
  entry->exactDate = ExtractOperations::CurrentExactTime(ControlAccess::OperationOf(control), found.info, extra, &exact) &&
                     UtcSecondsToLocalDate(exact.seconds, &entry->date);
  if (!entry->exactDate)
    entry->date = CalendarTimeToDate(DosDateToFileTime(found.info.dosDateTime));
  entry->comment = found.info.commentLength == 0
                       ? std::string()
                       : StoredTextAsUtf8(FromText(control.FileComment(index)), utf8);
  return true;
}

std::vector<CatalogEntry> ReadCatalog(CKolvaneCtrl& control) {
  std::vector<CatalogEntry> entries;
  const int32_t count = control.FileCount();
  std::vector<unsigned char> extra;
  for (int32_t i = 0; i < count; ++i) {
    CatalogEntry entry;
    if (!ReadCatalogEntry(control, i, &extra, &entry)) break;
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
