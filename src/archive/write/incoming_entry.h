// Entries taken from another archive to be added to the one being rewritten: where their bytes
// lie in that archive, and their central records, copied as stored.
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

// Takes the first `count` entries (at least one) of the archive behind `stream`, in its
// directory order, which must also be their order in the file (as a writer leaves them).
// Ok; what ReadArchiveLayout returned; BadArchive when it holds fewer entries or they lie in
// another order.
ArchiveResult ReadIncomingEntries(FILE* stream, size_t count, std::vector<IncomingEntry>* incoming);

// Leaves out of `incoming` each entry whose stored name a later one has too, so that the last
// of a name wins; true when one was left out.
bool DropEarlierNamesakes(std::vector<IncomingEntry>* incoming);

}  // namespace kolvane
