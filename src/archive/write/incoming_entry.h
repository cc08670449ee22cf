// An entry taken from another archive to be added to the one being rewritten: where its bytes
// lie in that archive, and its central record, copied as stored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_types.h"

namespace kolvane {

struct IncomingEntry {
  FILE* stream = nullptr;  // the other archive, which stays open while the entry is added
  uint64_t localStart = 0;
  uint64_t localEnd = 0;
  std::vector<unsigned char> record;
  std::string name;  // as stored, from the central record
};

// Takes the single entry of the archive behind `stream`. Ok; when the archive's layout cannot
// be read, what ReadArchiveLayout returned; BadArchive when it holds other than one entry.
ArchiveResult ReadIncomingEntry(FILE* stream, IncomingEntry* incoming);

}  // namespace kolvane
