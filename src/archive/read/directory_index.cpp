#include "archive/read/directory_index.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "archive/read/reader_internal.h"
#include "archive/zip64_extra.h"
#include "archive/stored_text.h"
#include "archive/zip_format.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

namespace zf = zipformat;

constexpr size_t WindowSize = 256 * 1024;

unsigned char FoldAscii(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

// FNV-1a over the case-folded bytes.
uint32_t FoldedHash(const char* name, size_t length) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < length; ++i) {
    hash ^= FoldAscii(static_cast<unsigned char>(name[i]));
    hash *= 16777619u;
  }
  return hash;
}

bool EqualFolded(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Sequential reads of the directory through one buffer: records are taken from memory, and
// the file is read again only when a record reaches past what the buffer holds.
class DirectoryWindow {
 public:
  explicit DirectoryWindow(FILE* stream) : stream_(stream) {}

  // `length` bytes at file position `position`; nullptr when the file cannot give them all.
  const unsigned char* At(uint64_t position, size_t length) {
    const uint64_t skip = position - start_;
    if (position >= start_ && skip <= filled_ && length <= filled_ - skip)
      return bytes_.data() + skip;
    const size_t want = std::max(length, WindowSize);
    if (bytes_.size() < want) bytes_.resize(want);
    const int64_t got = platform::ReadAt(stream_, position, bytes_.data(), want);
    start_ = position;
    filled_ = got > 0 ? static_cast<size_t>(got) : 0;
    return filled_ >= length ? bytes_.data() : nullptr;
  }

 private:
  FILE* stream_;
  std::vector<unsigned char> bytes_;
  uint64_t start_ = 0;
  size_t filled_ = 0;
};

// The walk itself; local header offsets go to `localOffsets`, one per entry.
void WalkDirectory(FILE* stream, uint64_t prefixLength, uint64_t directoryOffset,
                   uint64_t directorySize, uint64_t entryCount, DirectoryIndex* index,
                   std::vector<uint64_t>* localOffsets) {
  DirectoryWindow window(stream);
  const uint64_t directoryEnd =
      directoryOffset + std::min(directorySize, UINT64_MAX - directoryOffset);
  // Records are at least 46 bytes: the directory's size bounds the count worth reserving.
  const uint64_t expected = std::min(entryCount, directorySize / zf::central::FixedSize + 1);
  index->entries.reserve(static_cast<size_t>(std::min<uint64_t>(expected, 1u << 20)));
  localOffsets->reserve(index->entries.capacity());

  uint64_t offset = directoryOffset;
  for (;;) {
    const unsigned char* record = nullptr;
    if (offset <= UINT64_MAX - prefixLength)
      record = window.At(prefixLength + offset, zf::central::FixedSize);
    if (record == nullptr || zf::GetU32(record) != zf::CentralRecordSignature) return;
    uint64_t localOffset = 0;
    const EntryInfo info = readerdetail::DecodeCentralRecord(record, &localOffset);
    const Zip64Marks marks = CentralZip64Marks(record);  // before the window moves
    const uint64_t length =
        uint64_t{zf::central::FixedSize} + info.nameLength + info.extraLength + info.commentLength;
    if (marks.localHeaderOffset && info.extraLength > 0) {
      // The offset stands in the ZIP64 block; one that cannot be read leaves the marker,
      // which points beyond any data.
      const unsigned char* extra = window.At(
          prefixLength + offset + zf::central::FixedSize + info.nameLength, info.extraLength);
      Zip64Fields fields;
      fields.localHeaderOffset = localOffset;
      if (extra != nullptr && ApplyZip64Block(extra, info.extraLength, marks, &fields) == Ok)
        localOffset = fields.localHeaderOffset;
    }

    IndexedEntry entry;
    entry.recordOffset = offset;
    const unsigned char* name = window.At(prefixLength + offset + zf::central::FixedSize,
                                          info.nameLength);
    if (name != nullptr) {
      const auto* nul = static_cast<const unsigned char*>(std::memchr(name, 0, info.nameLength));
      const size_t stored = nul != nullptr ? static_cast<size_t>(nul - name) : info.nameLength;
      // Lookups use the program's text, whatever form the archive keeps the name in.
      const std::string text =
          StoredEntryText(std::string_view(reinterpret_cast<const char*>(name), stored), info.flags);
      entry.nameLength = static_cast<uint32_t>(text.size());
      entry.nameStart = index->names.size();
      entry.hasName = true;
      index->names.append(text);
      entry.nameHash = FoldedHash(index->names.data() + entry.nameStart, entry.nameLength);
    }
    index->entries.push_back(entry);
    localOffsets->push_back(localOffset);

    if (index->entries.size() >= entryCount) return;
    // Entry numbers are kept in 32 bits inside the index.
    if (length > directoryEnd - offset || index->entries.size() >= UINT32_MAX - 1) return;
    offset += length;
  }
}

// Each entry's data limit: entries in the order of their local headers, each bounded by the
// next header above its own, the last by the directory.
void SetDataLimits(const std::vector<uint64_t>& localOffsets, uint64_t directoryOffset,
                   std::vector<IndexedEntry>* entries) {
  std::vector<uint32_t> order(entries->size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return localOffsets[a] != localOffsets[b] ? localOffsets[a] < localOffsets[b] : a < b;
  });
  for (size_t k = 0; k < order.size();) {
    const uint64_t offset = localOffsets[order[k]];
    size_t groupEnd = k + 1;
    while (groupEnd < order.size() && localOffsets[order[groupEnd]] == offset) ++groupEnd;
    uint64_t limit = offset;  // a header inside or beyond the directory leaves no room
    if (offset < directoryOffset)
      limit = groupEnd < order.size() ? std::min(localOffsets[order[groupEnd]], directoryOffset)
                                      : directoryOffset;
    (*entries)[order[k]].dataLimit = limit;
    // Entries that share a header with the first of their group (in directory order) get no
    // room at all.
    for (size_t shared = k + 1; shared < groupEnd; ++shared)
      (*entries)[order[shared]].dataLimit = offset;
    k = groupEnd;
  }
}

void FillBuckets(DirectoryIndex* index) {
  size_t slots = 16;
  while (slots < 2 * index->entries.size()) slots *= 2;
  index->buckets.assign(slots, 0);
  // Backwards, so that each chain lists its entries in directory order.
  for (size_t i = index->entries.size(); i-- > 0;) {
    IndexedEntry& entry = index->entries[i];
    if (!entry.hasName) continue;
    uint32_t& head = index->buckets[entry.nameHash & (slots - 1)];
    entry.nextInBucket = head;
    head = static_cast<uint32_t>(i + 1);
  }
}

}  // namespace

bool DirectoryIndex::Find(const char* name, size_t length, int caseSensitivity, uint64_t current,
                          uint64_t* found) const {
  if (entries.empty() || buckets.empty()) return false;
  const uint32_t hash = FoldedHash(name, length);
  enum Match { None, Folded, Exact };
  auto matchOf = [&](uint64_t number) -> Match {
    if (number >= entries.size()) return None;
    const IndexedEntry& entry = entries[number];
    if (!entry.hasName || entry.nameLength != length || entry.nameHash != hash) return None;
    const char* stored = names.data() + entry.nameStart;
    if (std::memcmp(stored, name, length) == 0) return Exact;
    return EqualFolded(stored, name, length) ? Folded : None;
  };

  const Match atCurrent = matchOf(current);
  const Match atNext = matchOf(current + 1);
  uint64_t firstFolded = UINT64_MAX;
  uint64_t firstExact = UINT64_MAX;
  if (atCurrent != Exact && atNext != Exact) {
    for (uint32_t link = buckets[hash & (buckets.size() - 1)]; link != 0;
         link = entries[link - 1].nextInBucket) {
      const Match match = matchOf(link - 1);
      if (match == Exact) {
        firstExact = link - 1;
        break;
      }
      if (match == Folded && firstFolded == UINT64_MAX) firstFolded = link - 1;
    }
  }

  if (atCurrent == Exact) *found = current;
  else if (atNext == Exact) *found = current + 1;
  else if (firstExact != UINT64_MAX) *found = firstExact;
  else if (caseSensitivity == 1) return false;
  else if (atCurrent == Folded) *found = current;
  else if (atNext == Folded) *found = current + 1;
  else if (firstFolded != UINT64_MAX) *found = firstFolded;
  else return false;
  return true;
}

void DirectoryIndex::FindAll(const char* name, size_t length, int caseSensitivity,
                             std::vector<uint64_t>* found) const {
  if (entries.empty() || buckets.empty()) return;
  const uint32_t hash = FoldedHash(name, length);
  // Chains list their entries in directory order.
  for (uint32_t link = buckets[hash & (buckets.size() - 1)]; link != 0;
       link = entries[link - 1].nextInBucket) {
    const IndexedEntry& entry = entries[link - 1];
    if (!entry.hasName || entry.nameLength != length || entry.nameHash != hash) continue;
    const char* stored = names.data() + entry.nameStart;
    if (caseSensitivity == 1 ? std::memcmp(stored, name, length) == 0
                             : EqualFolded(stored, name, length))
      found->push_back(link - 1);
  }
}

ArchiveResult BuildDirectoryIndex(FILE* stream, uint64_t prefixLength, uint64_t directoryOffset,
                                  uint64_t directorySize, uint64_t entryCount,
                                  DirectoryIndex* index) {
  try {
    *index = DirectoryIndex();
    std::vector<uint64_t> localOffsets;
    WalkDirectory(stream, prefixLength, directoryOffset, directorySize, entryCount, index,
                  &localOffsets);
    SetDataLimits(localOffsets, directoryOffset, &index->entries);
    FillBuckets(index);
    index->names.shrink_to_fit();
    return Ok;
  } catch (const std::bad_alloc&) {
    *index = DirectoryIndex();
    return InternalError;
  }
}

}  // namespace kolvane
