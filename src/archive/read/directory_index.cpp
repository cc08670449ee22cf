#include "archive/read/directory_index.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "archive/extra_field.h"
#include "archive/read/entry_text.h"
#include "archive/read/reader_internal.h"
#include "archive/zip64_extra.h"
#include "archive/zip_format.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

namespace zf = zipformat;

// The directory is read in pieces of this size, so that no single read is asked for more
// than every platform's read call takes at once.
constexpr size_t ReadPiece = size_t{1} << 28;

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

bool IsAscii(const char* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  return true;
}

uint64_t RecordLength(const unsigned char* record) {
  return uint64_t{zf::central::FixedSize} + zf::GetU16(record + zf::central::NameLength) +
         zf::GetU16(record + zf::central::ExtraLength) +
         zf::GetU16(record + zf::central::CommentLength);
}

enum Match { None, Folded, Exact };

Match MatchOf(const char* stored, size_t storedLength, const char* name, size_t length) {
  if (storedLength != length) return None;
  if (std::memcmp(stored, name, length) == 0) return Exact;
  return EqualFolded(stored, name, length) ? Folded : None;
}

}  // namespace

ArchiveResult DirectoryIndex::Read(FILE* stream, uint64_t prefixLength, uint64_t directoryOffset,
                                   uint64_t directorySize, uint64_t entryCount) {
  // The directory lies in the file before its end record (the figures were checked so), so
  // its size is bounded by the file's.
  if (directorySize > SIZE_MAX - 1 || directoryOffset > UINT64_MAX - prefixLength)
    return IoError;
  m_directorySize = static_cast<size_t>(directorySize);
  m_directoryOffset = directoryOffset;
  m_directory = platform::AllocateLargeBlock(m_directorySize);
  if (!m_directory) return IoError;
  for (size_t done = 0; done < m_directorySize;) {
    const size_t piece = std::min(ReadPiece, m_directorySize - done);
    if (readerdetail::ReadExactAt(stream, prefixLength + directoryOffset + done,
                                  m_directory.get() + done, piece) != Ok)
      return IoError;
    done += piece;
  }

  // The directory must be exactly entryCount records that fill its size: an end record that
  // claims more or fewer entries than the directory holds would give a partial view of the
  // archive, reported as whole. So would a record that the steps through the directory
  // refuse later (a ZIP64 block without the values it is marked to hold, or with one past
  // 2^63): it is refused here, and the archive with it.
  const unsigned char* const directory = m_directory.get();
  const size_t size = m_directorySize;
  const bool storesTextAsIs = platform::StoresTextAsIs();
  try {
    // Records are at least 46 bytes: the directory's size bounds the count worth reserving.
    m_records.reserve(static_cast<size_t>(std::min<uint64_t>(entryCount, size / zf::central::FixedSize)));
    uint64_t previousLocal = 0;
    for (size_t at = 0; at < size;) {
      if (m_records.size() == entryCount || size - at < zf::central::FixedSize) return BadArchive;
      const unsigned char* record = directory + at;
      if (zf::GetU32(record) != zf::CentralRecordSignature) return BadArchive;
      const uint64_t length = RecordLength(record);
      if (length > size - at) return BadArchive;
      const uint32_t nameLength = zf::GetU16(record + zf::central::NameLength);
      const uint32_t extraLength = zf::GetU16(record + zf::central::ExtraLength);
      const Zip64Marks marks = CentralZip64Marks(record);
      Zip64Fields fields;
      fields.localHeaderOffset = zf::GetU32(record + zf::central::LocalHeaderOffset);
      if (marks.Any() && extraLength > 0 &&
          ApplyZip64Block(record + zf::central::FixedSize + nameLength, extraLength, marks,
                          &fields) != Ok)
        return BadArchive;
      if (!m_records.empty() && fields.localHeaderOffset <= previousLocal)
        m_headersAscending = false;
      previousLocal = fields.localHeaderOffset;

      // Lookups use the entry's name as text (entry_text.h), whatever form the archive keeps
      // it in: from the code page, or from a UTF-8 path block that matches the stored bytes.
      // Only names that differ from the stored bytes are kept apart.
      const uint32_t flags = zf::GetU16(record + zf::central::Flags);
      const unsigned char* extra = record + zf::central::FixedSize + nameLength;
      ExtraBlock pathBlock;
      const bool hasPathBlock =
          extraLength > 0 && FindExtraBlock(extra, extraLength, ExtraUnicodePath, &pathBlock);
      if (hasPathBlock || ((flags & FlagUtf8Text) == 0 && !storesTextAsIs)) {
        const char* name = reinterpret_cast<const char*>(record + zf::central::FixedSize);
        const void* nul = std::memchr(name, 0, nameLength);
        const size_t stored =
            nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - name) : nameLength;
        if (hasPathBlock || !IsAscii(name, stored)) {
          std::string text =
              EntryNameText(std::string_view(name, nameLength), flags, extra, extraLength);
          if (text != std::string_view(name, stored))
            m_convertedNames.emplace(m_records.size(), std::move(text));
        }
      }
      m_records.push_back(at);
      at += static_cast<size_t>(length);
    }
  } catch (const std::bad_alloc&) {
    return IoError;
  }
  return m_records.size() == entryCount ? Ok : BadArchive;
}

const unsigned char* DirectoryIndex::RecordAt(uint64_t offset, size_t* length) const {
  if (offset < m_directoryOffset || offset - m_directoryOffset >= m_directorySize) return nullptr;
  const size_t at = static_cast<size_t>(offset - m_directoryOffset);
  // Every record was checked at reading; one that starts elsewhere is not the directory's.
  if (m_directorySize - at < zf::central::FixedSize) return nullptr;
  const unsigned char* record = m_directory.get() + at;
  if (zf::GetU32(record) != zf::CentralRecordSignature) return nullptr;
  const uint64_t whole = RecordLength(record);
  if (whole > m_directorySize - at) return nullptr;
  *length = static_cast<size_t>(whole);
  return record;
}

DirectoryIndex::NameView DirectoryIndex::NameOf(uint64_t number) const {
  if (!m_convertedNames.empty()) {
    const auto converted = m_convertedNames.find(number);
    if (converted != m_convertedNames.end())
      return {converted->second.data(), converted->second.size()};
  }
  const unsigned char* record = m_directory.get() + m_records[number];
  const char* name = reinterpret_cast<const char*>(record + zf::central::FixedSize);
  const size_t length = zf::GetU16(record + zf::central::NameLength);
  const void* nul = std::memchr(name, 0, length);
  return {name, nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - name) : length};
}

uint64_t DirectoryIndex::LocalOffsetOf(uint64_t number) const {
  const unsigned char* record = m_directory.get() + m_records[number];
  Zip64Fields fields;
  fields.localHeaderOffset = zf::GetU32(record + zf::central::LocalHeaderOffset);
  const Zip64Marks marks = CentralZip64Marks(record);
  const uint32_t extraLength = zf::GetU16(record + zf::central::ExtraLength);
  // The block was checked at reading.
  if (marks.localHeaderOffset && extraLength > 0)
    ApplyZip64Block(record + zf::central::FixedSize + zf::GetU16(record + zf::central::NameLength),
                    extraLength, marks, &fields);
  return fields.localHeaderOffset;
}

bool DirectoryIndex::BuildLookup() const {
  if (m_lookupBuilt) return true;
  const size_t count = m_records.size();
  if (count >= UINT32_MAX) return false;  // numbers are kept in 32 bits
  try {
    size_t slots = 16;
    while (slots < count) slots *= 2;
    m_hashes.resize(count);
    m_nextInBucket.assign(count, 0);
    m_buckets.assign(slots, 0);
    for (size_t i = 0; i < count; ++i) {
      const NameView name = NameOf(i);
      m_hashes[i] = FoldedHash(name.bytes, name.length);
    }
    // Backwards, so that each chain lists its entries in directory order.
    for (size_t i = count; i-- > 0;) {
      uint32_t& head = m_buckets[m_hashes[i] & (slots - 1)];
      m_nextInBucket[i] = head;
      head = static_cast<uint32_t>(i + 1);
    }
  } catch (const std::bad_alloc&) {
    m_hashes = {};
    m_nextInBucket = {};
    m_buckets = {};
    return false;
  }
  m_lookupBuilt = true;
  return true;
}

bool DirectoryIndex::Find(const char* name, size_t length, int caseSensitivity, uint64_t current,
                          uint64_t* found) const {
  const uint64_t count = m_records.size();
  if (count == 0) return false;
  auto matchOf = [&](uint64_t number) -> Match {
    if (number >= count) return None;
    const NameView stored = NameOf(number);
    return MatchOf(stored.bytes, stored.length, name, length);
  };

  // The current entry and the next one first: a walk in directory order finds its entry
  // there without a table.
  const Match atCurrent = matchOf(current);
  const Match atNext = current < UINT64_MAX ? matchOf(current + 1) : None;
  uint64_t firstFolded = UINT64_MAX;
  uint64_t firstExact = UINT64_MAX;
  if (atCurrent != Exact && atNext != Exact) {
    if (!BuildLookup()) return false;
    const uint32_t hash = FoldedHash(name, length);
    for (uint32_t link = m_buckets[hash & (m_buckets.size() - 1)]; link != 0;
         link = m_nextInBucket[link - 1]) {
      if (m_hashes[link - 1] != hash) continue;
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
  auto take = [&](uint64_t number) {
    const NameView stored = NameOf(number);
    const Match match = MatchOf(stored.bytes, stored.length, name, length);
    if (match == Exact || (match == Folded && caseSensitivity != 1)) found->push_back(number);
  };
  // The first name is found by one pass over the directory, which costs less than the
  // table; from the second on the table is built (and without memory for it, passes serve).
  if (!m_lookupBuilt && (++m_scans == 1 || !BuildLookup())) {
    for (uint64_t i = 0; i < m_records.size(); ++i) {
      if (m_convertedNames.empty() || m_convertedNames.count(i) == 0) {
        // Most records are told apart by their stored length alone: a stored name (up to
        // its first NUL) of `length` bytes needs at least that many.
        const unsigned char* record = m_directory.get() + m_records[i];
        const size_t stored = zf::GetU16(record + zf::central::NameLength);
        if (stored < length) continue;
        const char* bytes = reinterpret_cast<const char*>(record + zf::central::FixedSize);
        if (stored > length && bytes[length] != '\0') continue;
      }
      take(i);
    }
    return;
  }
  const uint32_t hash = FoldedHash(name, length);
  // Chains list their entries in directory order.
  for (uint32_t link = m_buckets[hash & (m_buckets.size() - 1)]; link != 0;
       link = m_nextInBucket[link - 1])
    if (m_hashes[link - 1] == hash) take(link - 1);
}

bool DirectoryIndex::BuildDataLimits() const {
  const size_t count = m_records.size();
  if (count >= UINT32_MAX) return false;
  try {
    std::vector<uint64_t> localOffsets(count);
    for (size_t i = 0; i < count; ++i) localOffsets[i] = LocalOffsetOf(i);
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return localOffsets[a] != localOffsets[b] ? localOffsets[a] < localOffsets[b] : a < b;
    });
    m_dataLimits.assign(count, 0);
    for (size_t k = 0; k < count;) {
      const uint64_t offset = localOffsets[order[k]];
      size_t groupEnd = k + 1;
      while (groupEnd < count && localOffsets[order[groupEnd]] == offset) ++groupEnd;
      uint64_t limit = offset;  // a header inside or beyond the directory leaves no room
      if (offset < m_directoryOffset)
        limit = groupEnd < count ? std::min(localOffsets[order[groupEnd]], m_directoryOffset)
                                 : m_directoryOffset;
      m_dataLimits[order[k]] = limit;
      // Entries that share a header with the first of their group (in directory order) get
      // no room at all.
      for (size_t shared = k + 1; shared < groupEnd; ++shared)
        m_dataLimits[order[shared]] = offset;
      k = groupEnd;
    }
  } catch (const std::bad_alloc&) {
    m_dataLimits = {};
    return false;
  }
  return true;
}

bool DirectoryIndex::PrepareSharedReads() const {
  return m_headersAscending || !m_dataLimits.empty() || BuildDataLimits();
}

ArchiveResult DirectoryIndex::DataLimit(uint64_t number, uint64_t* limit) const {
  if (number >= m_records.size()) return InternalError;
  const uint64_t offset = LocalOffsetOf(number);
  if (offset >= m_directoryOffset) {
    *limit = offset;
    return Ok;
  }
  if (m_headersAscending) {
    // The next header in directory order is the nearest above, and no header is shared.
    *limit = number + 1 < m_records.size() ? std::min(LocalOffsetOf(number + 1), m_directoryOffset)
                                           : m_directoryOffset;
    return Ok;
  }
  if (!m_dataLimits.empty()) {
    *limit = m_dataLimits[number];
    return Ok;
  }
  if (m_lastLimitNumber == number) {
    *limit = m_lastLimit;
    return Ok;
  }
  if (++m_limitReads > 1) {
    // Data of several entries is read: one sort serves them all.
    if (!BuildDataLimits()) return InternalError;
    *limit = m_dataLimits[number];
    return Ok;
  }
  // One entry's data: one pass over the directory gives its limit.
  uint64_t nearest = m_directoryOffset;
  for (uint64_t i = 0; i < m_records.size(); ++i) {
    if (i == number) continue;
    const uint64_t other = LocalOffsetOf(i);
    if (other == offset && i < number) {
      *limit = offset;  // shared with an earlier entry
      return Ok;
    }
    if (other > offset && other < nearest) nearest = other;
  }
  m_lastLimitNumber = number;
  m_lastLimit = nearest;
  *limit = nearest;
  return Ok;
}

}  // namespace kolvane
