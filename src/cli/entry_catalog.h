// The entries of the open archive as the command line shows and selects them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/name_pattern.h"
#include "kolvane/KolvaneCtrl.h"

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

std::vector<CatalogEntry> ReadCatalog(CKolvaneCtrl& control);

// The PATTERNs and -x exclusions of a command line. A PATTERN selects the names it matches
// whole; with no PATTERN every name is selected.
class EntrySelection {
 public:
  EntrySelection(const CommandLine& line, std::vector<std::string> patterns);
  bool Selects(const std::string& name) const;
  // Whether `name` is excluded by a -x PATTERN.
  bool Excludes(const std::string& name) const;
  // The PATTERNs that selected no name among those passed to Selects so far.
  std::vector<std::string> Unused() const;

 private:
  std::vector<std::string> m_patterns;
  std::vector<std::string> m_excludes;
  PatternRules m_rules;
  mutable std::vector<bool> m_used;
};

// A name in JSON: "name" always valid UTF-8, and "name_bytes" in hex when the stored bytes
// differ from it. The text after the opening brace, without a trailing comma.
std::string JsonNameFields(const CatalogEntry& entry);

}  // namespace kolvane::cli
