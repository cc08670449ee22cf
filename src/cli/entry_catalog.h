// The entries of the open archive as the command line shows and selects them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/command_line.h"
#include "cli/name_pattern.h"
#include "kolvane/KolvaneCtrl.h"
#include "kolvane/host_access.h"

namespace kolvane::cli {

struct CatalogEntry {
  int32_t index = 0;
  std::string storedName;  // the name's bytes as stored
  std::string name;        // as UTF-8 text: what is shown, matched and extracted to
  uint64_t size = 0;
  uint64_t packed = 0;
  uint32_t crc32 = 0;
  uint32_t method = 0;
  uint32_t flags = 0;
  uint32_t versionMadeBy = 0;
  uint32_t versionNeeded = 0;
  uint32_t attributes = 0;  // external attributes
  uint64_t localHeaderOffset = 0;  // from the archive's start
  Date date = 0;           // local time: the exact time of the extra field where it has one
  bool exactDate = false;  // date is that exact time, not the DOS fields' two-second one
  bool encrypted = false;
  bool isFolder = false;
  std::string comment;  // as UTF-8 text
  bool MadeOnUnix() const { return (versionMadeBy >> 8) == 3; }
  uint32_t UnixMode() const { return attributes >> 16; }
};

// Entry `index` of the open archive; false when its record cannot be read. Without
// withDates the date and comment are left empty.
bool ReadCatalogEntry(HostAccess& host, int32_t index, CatalogEntry* entry,
                      bool withDates = true);
std::vector<CatalogEntry> ReadCatalog(CKolvaneCtrl& control);

// The PATTERNs and -x exclusions of a command line. A PATTERN selects the names it matches
// whole; with no PATTERN every name is selected. A PATTERN without wildcards is a name,
// found by a hash lookup whatever the number of them; the others are matched one by one.
class EntrySelection {
 public:
  EntrySelection(const CommandLine& line, std::vector<std::string> patterns);
  bool Selects(const std::string& name) const;
  // Whether `name` is excluded by a -x PATTERN.
  bool Excludes(const std::string& name) const;
  // The PATTERNs that selected no name among those passed to Selects so far.
  std::vector<std::string> Unused() const;
  // Whether every PATTERN is a plain name (and there is at least one): then only entries of
  // those names can be selected, and they can be looked up instead of every entry read.
  bool OnlyNames() const { return !m_patterns.empty() && m_wildcards.empty(); }
  const std::vector<std::string>& Patterns() const { return m_patterns; }
  // Whether every name is selected: no PATTERN and no -x exclusion.
  bool SelectsAll() const {
    return m_patterns.empty() && m_excludedNames.empty() && m_excludeWildcards.empty();
  }
  bool IgnoresCase() const { return m_rules.ignoreCase; }

 private:
  // Plain names, keyed as compared (case-folded under -C), with the PATTERNs they stand for.
  using NameTable = std::unordered_map<std::string, std::vector<size_t>>;
  std::string Key(const std::string& name) const;

  std::vector<std::string> m_patterns;
  PatternRules m_rules;
  NameTable m_names;
  std::vector<std::pair<NamePattern, size_t>> m_wildcards;  // with the PATTERN's number
  NameTable m_excludedNames;
  std::vector<NamePattern> m_excludeWildcards;
  mutable std::vector<bool> m_used;
};

// A name in JSON: "name" always valid UTF-8, and "name_bytes" in hex when the stored bytes
// differ from it. The text after the opening brace, without a trailing comma.
std::string JsonNameFields(const CatalogEntry& entry);

}  // namespace kolvane::cli
