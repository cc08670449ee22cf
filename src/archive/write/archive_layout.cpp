#include "archive/write/archive_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "archive/extra_field.h"
#include "archive/read/end_record.h"
#include "archive/zip64_extra.h"
#include "archive/read/entry_text.h"
#include "archive/zip_format.h"
#include "platform/platform.h"

namespace kolvane {

namespace zf = zipformat;

namespace {

constexpr uint64_t DescriptorSize = 12;            // CRC-32, compressed and uncompressed size
constexpr uint64_t WideDescriptorSize = 20;        // 8-byte sizes, after a ZIP64 local header

// Reads exactly `length` bytes at `offset`; false when the file is shorter or unreadable.
bool ReadExactly(FILE* stream, uint64_t offset, void* buffer, size_t length) {
  // A failed read comes back as a negative count, so it compares unequal here just as a short read
  // does.
  return platform::ReadAt(stream, offset, buffer, length) == static_cast<int64_t>(length);
}

// Reads for the local headers, which lie in file order when the directory is in it (as
// writers leave them): a window of the file is read at once and serves the headers in it, so
// that an archive of many small entries costs a few reads instead of two per entry. Windows
// only move forward, each from the first byte asked past the last one.
class HeaderReader {
 public:
  explicit HeaderReader(FILE* stream) : stream_(stream) {}
  bool ReadExactly(uint64_t offset, void* buffer, size_t length) {
    if (length == 0) return true;  // an empty name or extra field: nothing to read or copy
    // Backwards (a directory out of file order) the bytes are read as asked, so that no
    // order of the records makes the windows read the file many times over.
    if (offset < start_)
      return platform::ReadAt(stream_, offset, buffer, length) == static_cast<int64_t>(length);
    if (offset - start_ > bytes_.size() || bytes_.size() - (offset - start_) < length) {
      bytes_.resize(std::max(length, WindowSize));
      const int64_t got = platform::ReadAt(stream_, offset, bytes_.data(), bytes_.size());
      bytes_.resize(got > 0 ? static_cast<size_t>(got) : 0);
      start_ = offset;
      if (bytes_.size() < length) return false;
    }
    std::memcpy(buffer, bytes_.data() + (offset - start_), length);
    return true;
  }

 private:
  static constexpr size_t WindowSize = 64 * 1024;
  FILE* stream_;
  uint64_t start_ = 0;
  std::vector<unsigned char> bytes_;
};

// The end record and its comment: the one the reader takes, so that the rewrite changes the
// archive that readers see.
ArchiveResult ReadEndRecord(FILE* stream, ArchiveLayout* layout, uint64_t* endStart) {
  EndRecordLocation location;
  ArchiveResult result = FindEndRecord(stream, &location);
  if (result != Ok) return result;
  layout->endRecord.resize(location.length);
  if (!ReadExactly(stream, location.position, layout->endRecord.data(), location.length))
    return IoError;
  *endStart = location.position;
  return Ok;
}

// Finds the central directory: right before the (ZIP64) end record (offsets then tell the
// bias), or else at its stored offset counted from the file's start.
ArchiveResult LocateDirectory(FILE* stream, ArchiveLayout* layout, const DirectoryFigures& figures) {
  uint64_t size = figures.directorySize;
  uint64_t stored = figures.directoryOffset;
  uint64_t count = figures.entryCount;
  uint64_t limit = figures.directoryLimit;
  // Keeps `limit - size` below from wrapping, and the size within what a size_t can hold.
  if (size > limit || size > SIZE_MAX) return BadArchive;
  // With a limit of 1100, a size of 100 and a stored offset of 800, the first candidate is 1000,
  // for a bias of 200. Without a central signature at 1000, the second is tried at 800, for a bias
  // of 0.
  uint64_t candidates[2] = {limit - size, stored};
  for (uint64_t start : candidates) {
    // A start below the stored offset would make the unsigned bias wrap; one past `limit - size`
    // would run the directory into the end records.
    if (start < stored || start > limit - size) continue;
    unsigned char signature[4] = {0, 0, 0, 0};
    // An empty directory has no signature to look for, so the first candidate within the bounds is
    // taken.
    bool empty = count == 0 && size == 0;
    if (!empty && (!ReadExactly(stream, start, signature, 4) ||
                   zf::GetU32(signature) != zf::CentralRecordSignature))
      continue;
    layout->directoryStart = start;
    layout->offsetBias = start - stored;
    layout->directory.resize(static_cast<size_t>(size));
    if (!ReadExactly(stream, start, layout->directory.data(), layout->directory.size()))
      return IoError;
    return Ok;
  }
  return BadArchive;
}

// Length of the data descriptor at `at`: it must repeat the central CRC-32 and sizes, with
// 8-byte sizes after a ZIP64 local header or for sizes that need them, else 4-byte ones.
// Either form may stand behind the optional signature.
ArchiveResult DescriptorLength(FILE* stream, uint64_t at, const EntrySpan& span, bool wide,
                               uint64_t limit, uint64_t* length) {
  unsigned char bytes[zf::zip64::SignedDescriptorSize];
  // One read covers the longest form. Fewer bytes are no error yet, since a shorter form may still
  // fit.
  int64_t got = platform::ReadAt(stream, at, bytes, sizeof bytes);
  if (got < 0) return IoError;
  if (span.compressedSize > UINT32_MAX || span.uncompressedSize > UINT32_MAX) wide = true;
  auto matches = [&](const unsigned char* fields) {
    if (zf::GetU32(fields) != span.crc) return false;
    if (wide)
      return zf::GetU64(fields + 4) == span.compressedSize &&
             zf::GetU64(fields + 12) == span.uncompressedSize;
    return zf::GetU32(fields + 4) == span.compressedSize &&
           zf::GetU32(fields + 8) == span.uncompressedSize;
  };
  uint64_t bare = wide ? WideDescriptorSize : DescriptorSize;
  // Narrow sizes give lengths 16 then 12, wide ones 24 then 20; the signed form is tried first.
  uint64_t forms[2][2] = {{bare + 4, 4}, {bare, 0}};  // length, where the fields start
  for (const auto& form : forms) {
    uint64_t formLength = form[0];
    bool signedForm = form[1] == 4;
    // A descriptor may not reach into the directory, which starts at `limit`. The caller has
    // checked that `at` does not pass `limit`, so the subtraction cannot wrap.
    if (got < static_cast<int64_t>(formLength) || formLength > limit - at) continue;
    if (signedForm && zf::GetU32(bytes) != zf::DataDescriptorSignature) continue;
    if (!matches(bytes + form[1])) continue;
    *length = formLength;
    return Ok;
  }
  return BadArchive;
}

// Checks the local header at span->localStart and finds the entry's local byte range.
// `storedName` is the central record's name as stored, which the local header must repeat.
ArchiveResult ReadLocalSpan(FILE* stream, HeaderReader& headers, const ArchiveLayout& layout,
                            std::string_view storedName, EntrySpan* span) {
  uint64_t limit = layout.directoryStart;
  if (span->localStart > limit || limit - span->localStart < zf::local::FixedSize)
    return BadArchive;
  unsigned char header[zf::local::FixedSize];
  if (!headers.ReadExactly(span->localStart, header, sizeof header)) return IoError;
  if (zf::GetU32(header) != zf::LocalHeaderSignature) return BadArchive;
  size_t nameLength = zf::GetU16(header + zf::local::NameLength);
  size_t extraLength = zf::GetU16(header + zf::local::ExtraLength);
  uint64_t dataStart = span->localStart + zf::local::FixedSize + nameLength + extraLength;
  if (dataStart > limit) return BadArchive;
  std::vector<unsigned char> nameAndExtra(nameLength + extraLength);
  if (!headers.ReadExactly(span->localStart + zf::local::FixedSize, nameAndExtra.data(),
                           nameAndExtra.size()))
    return IoError;
  if (nameLength != storedName.size() ||
      (nameLength != 0 && std::memcmp(nameAndExtra.data(), storedName.data(), nameLength) != 0))
    return BadArchive;  // the directory points at another entry's header
  const unsigned char* extra = nameAndExtra.data() + nameLength;

  span->localFlags = zf::GetU16(header + zf::local::Flags);
  if (span->compressedSize > limit - dataStart) return BadArchive;
  uint64_t dataEnd = dataStart + span->compressedSize;
  if ((span->localFlags & FlagDataDescriptor) == 0) {
    Zip64Fields local;
    local.compressedSize = zf::GetU32(header + zf::local::CompressedSize);
    local.uncompressedSize = zf::GetU32(header + zf::local::UncompressedSize);
    if (ApplyZip64Block(extra, extraLength, LocalZip64Marks(header), &local) != Ok ||
        local.compressedSize != span->compressedSize ||
        local.uncompressedSize != span->uncompressedSize ||
        zf::GetU32(header + zf::local::Crc) != span->crc)
      return BadArchive;
    span->localEnd = dataEnd;
    return Ok;
  }
  ExtraBlock zip64;
  bool wide = FindExtraBlock(extra, extraLength, ExtraZip64, &zip64);
  uint64_t descriptor = 0;
  ArchiveResult result = DescriptorLength(stream, dataEnd, *span, wide, limit, &descriptor);
  span->localEnd = dataEnd + descriptor;
  return result;
}

// Whether the bytes of the entry of `span` may reach `limit` by what its record says: its
// local name and extra field (which a damaged or hostile header need not make agree with the
// record) and its data descriptor are the longest they can be. false as well when they
// cannot fit before `limit` even at their shortest, which the header read would refuse.
bool MayReach(const EntrySpan& span, uint64_t limit) {
  const uint64_t longest = zf::local::FixedSize + 0xffff + 0xffff +
                           uint64_t{zf::zip64::SignedDescriptorSize};
  if (span.localStart > limit || span.compressedSize > limit - span.localStart) return false;
  return limit - span.localStart - span.compressedSize < longest;
}

// Walks the central records; they must fill the directory exactly and match the end record.
ArchiveResult ReadEntries(FILE* stream, ArchiveLayout* layout, uint64_t count,
                          LocalHeaders check) {
  const std::vector<unsigned char>& directory = layout->directory;
  if (count > directory.size() / zf::central::FixedSize) return BadArchive;
  size_t at = 0;
  HeaderReader headers(stream);
  layout->entries.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    if (directory.size() - at < zf::central::FixedSize) return BadArchive;
    const unsigned char* record = directory.data() + at;
    if (zf::GetU32(record) != zf::CentralRecordSignature) return BadArchive;
    size_t nameLength = zf::GetU16(record + zf::central::NameLength);
    size_t extraLength = zf::GetU16(record + zf::central::ExtraLength);
    size_t length = zf::central::FixedSize + nameLength + extraLength +
                    zf::GetU16(record + zf::central::CommentLength);
    if (length > directory.size() - at) return BadArchive;
    Zip64Fields fields;
    fields.compressedSize = zf::GetU32(record + zf::central::CompressedSize);
    fields.uncompressedSize = zf::GetU32(record + zf::central::UncompressedSize);
    fields.localHeaderOffset = zf::GetU32(record + zf::central::LocalHeaderOffset);
    if (ApplyZip64Block(record + zf::central::FixedSize + nameLength, extraLength,
                        CentralZip64Marks(record), &fields) != Ok)
      return BadArchive;
    EntrySpan span;
    span.recordOffset = at;
    span.recordLength = static_cast<uint32_t>(length);
    const std::string_view storedName(reinterpret_cast<const char*>(record + zf::central::FixedSize),
                                      nameLength);
    span.crc = zf::GetU32(record + zf::central::Crc);
    span.compressedSize = fields.compressedSize;
    span.uncompressedSize = fields.uncompressedSize;
    if (fields.localHeaderOffset > zf::zip64::MaxValue - layout->offsetBias) return BadArchive;
    span.localStart = fields.localHeaderOffset + layout->offsetBias;
    if (check == LocalHeaders::Every || MayReach(span, layout->directoryStart)) {
      ArchiveResult result = ReadLocalSpan(stream, headers, *layout, storedName, &span);
      if (result != Ok) return result;
    } else {
      // Its header, name and data lie before the directory, whatever its header says.
      const uint64_t shortest = zf::local::FixedSize + nameLength + span.compressedSize;
      if (span.localStart > layout->directoryStart ||
          layout->directoryStart - span.localStart < shortest)
        return BadArchive;
      span.localEnd = span.localStart + shortest;
      span.localFlags = zf::GetU16(record + zf::central::Flags);
    }
    // Matched with other names as text (the local header was compared as stored).
    span.name = EntryNameText(storedName, zf::GetU16(record + zf::central::Flags),
                              record + zf::central::FixedSize + nameLength, extraLength);
    layout->entries.push_back(std::move(span));
    at += length;
  }
  return at == directory.size() ? Ok : BadArchive;
}

// Orders the entries by position and refuses any two that share bytes.
ArchiveResult OrderEntries(ArchiveLayout* layout) {
  std::vector<size_t>& order = layout->fileOrder;
  order.resize(layout->entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return layout->entries[a].localStart < layout->entries[b].localStart;
  });
  // Once sorted, comparing neighbours is enough. Ranges 0-100, 100-180 and 170-250 fail at the
  // third, as 170 < 180. Two records naming the same header fail too, while gaps between entries
  // are accepted.
  for (size_t i = 1; i < order.size(); ++i) {
    if (layout->entries[order[i]].localStart < layout->entries[order[i - 1]].localEnd)
      return BadArchive;
  }
  layout->prefixEnd =
      order.empty() ? layout->directoryStart : layout->entries[order[0]].localStart;
  return Ok;
}

}  // namespace

ArchiveResult ReadArchiveLayout(FILE* stream, ArchiveLayout* layout, LocalHeaders check) {
  *layout = ArchiveLayout();
  if (!platform::StreamSize(stream, &layout->fileSize)) return IoError;
  uint64_t endStart = 0;
  ArchiveResult result = ReadEndRecord(stream, layout, &endStart);
  if (result != Ok) return result;
  DirectoryFigures figures;
  result = ReadDirectoryFigures(stream, endStart, &figures);
  if (result != Ok) return result;
  layout->hasZip64Record = figures.hasZip64Record;
  result = LocateDirectory(stream, layout, figures);
  if (result != Ok) return result;
  result = ReadEntries(stream, layout, figures.entryCount, check);
  if (result != Ok) return result;
  if (check == LocalHeaders::Every) return OrderEntries(layout);
  layout->prefixEnd = layout->directoryStart;
  for (const EntrySpan& entry : layout->entries)
    layout->prefixEnd = std::min(layout->prefixEnd, entry.localStart);
  return Ok;
}

// Needs a layout that ReadArchiveLayout has filled: with an empty `endRecord` the start would lie
// past the end.
std::string ArchiveComment(const ArchiveLayout& layout) {
  return std::string(layout.endRecord.begin() + zf::endrecord::FixedSize, layout.endRecord.end());
}

}  // namespace kolvane
