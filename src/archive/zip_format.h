// The three ZIP records (PKWARE APPNOTE, single disk), written once as named offsets.
#pragma once

#include <cstdint>
#include <string>

namespace kolvane::zipformat {

inline constexpr uint32_t LocalHeaderSignature = 0x04034b50;    // PK\3\4
inline constexpr uint32_t CentralRecordSignature = 0x02014b50;  // PK\1\2
inline constexpr uint32_t EndRecordSignature = 0x06054b50;      // PK\5\6
inline constexpr uint32_t DataDescriptorSignature = 0x08074b50; // PK\7\8 (optional in descriptors)
// The same four bytes open the first part of an archive split into several files.
inline constexpr uint32_t SplitArchiveSignature = DataDescriptorSignature;

inline constexpr uint32_t EncryptionHeaderSize = 12;
// A data descriptor as the writer makes it: signature, CRC-32, compressed and uncompressed size.
inline constexpr uint32_t SignedDescriptorSize = 16;

// What our writer puts in the version fields: deflate needs 2.0; made by MS-DOS, version 0.0,
// because the external attributes hold DOS/Windows attribute bits. An entry whose name or
// comment is UTF-8 (flag bit 11) is marked as made by Windows NTFS, which has the same
// attribute bits: readers translate names from an MS-DOS host through the DOS code page even
// when the UTF-8 flag is set.
inline constexpr uint32_t VersionNeededToExtract = 20;
inline constexpr uint32_t VersionMadeBy = 0;
inline constexpr uint32_t VersionMadeByNtfs = 10 << 8;
// The highest version needed to extract (its low byte, major * 10 + minor) whose features
// this reader knows: 6.3 brings the last methods it decodes. An entry that needs more asks
// for something it cannot do, and is refused as an unknown method is.
inline constexpr uint32_t HighestVersionRead = 63;
// The longest archive comment: the end record starts at most this many bytes plus its fixed
// part before the end of the file.
inline constexpr uint32_t MaxEndRecordSearch = 0xffff;

namespace local {  // local file header, 30 fixed bytes, then name and extra field
inline constexpr uint32_t Signature = 0;
inline constexpr uint32_t VersionNeeded = 4;
inline constexpr uint32_t Flags = 6;
inline constexpr uint32_t Method = 8;
inline constexpr uint32_t DosTime = 10;
inline constexpr uint32_t DosDate = 12;
inline constexpr uint32_t Crc = 14;
inline constexpr uint32_t CompressedSize = 18;
inline constexpr uint32_t UncompressedSize = 22;
inline constexpr uint32_t NameLength = 26;
inline constexpr uint32_t ExtraLength = 28;
inline constexpr uint32_t FixedSize = 30;
}  // namespace local

namespace central {  // central directory record, 46 fixed bytes, then name, extra, comment
inline constexpr uint32_t Signature = 0;
inline constexpr uint32_t VersionMadeBy = 4;
inline constexpr uint32_t VersionNeeded = 6;
inline constexpr uint32_t Flags = 8;
inline constexpr uint32_t Method = 10;
inline constexpr uint32_t DosTime = 12;
inline constexpr uint32_t DosDate = 14;
inline constexpr uint32_t Crc = 16;
inline constexpr uint32_t CompressedSize = 20;
inline constexpr uint32_t UncompressedSize = 24;
inline constexpr uint32_t NameLength = 28;
inline constexpr uint32_t ExtraLength = 30;
inline constexpr uint32_t CommentLength = 32;
inline constexpr uint32_t DiskNumberStart = 34;
inline constexpr uint32_t InternalAttributes = 36;
inline constexpr uint32_t ExternalAttributes = 38;
inline constexpr uint32_t LocalHeaderOffset = 42;
inline constexpr uint32_t FixedSize = 46;
}  // namespace central

namespace endrecord {  // end of central directory record, 22 fixed bytes, then the comment
inline constexpr uint32_t Signature = 0;
inline constexpr uint32_t DiskNumber = 4;
inline constexpr uint32_t DirectoryDisk = 6;
inline constexpr uint32_t EntriesOnDisk = 8;
inline constexpr uint32_t TotalEntries = 10;
inline constexpr uint32_t DirectorySize = 12;
inline constexpr uint32_t DirectoryOffset = 16;
inline constexpr uint32_t CommentLength = 20;
inline constexpr uint32_t FixedSize = 22;
}  // namespace endrecord

// ZIP64 end record (56 fixed bytes) and its locator (20 bytes), placed between the central
// directory and the end record. They hold the counts, sizes and offsets that the end record
// cannot: an end record field of all ones means "see the ZIP64 end record".
namespace zip64 {
inline constexpr uint32_t EndRecordSignature = 0x06064b50;  // PK\6\6
inline constexpr uint32_t EndRecordSizeField = 4;  // 8 bytes: the record's size less 12
inline constexpr uint32_t EndVersionMadeBy = 12;
inline constexpr uint32_t EndVersionNeeded = 14;
inline constexpr uint32_t EndDiskNumber = 16;
inline constexpr uint32_t EndDirectoryDisk = 20;
inline constexpr uint32_t EndEntriesOnDisk = 24;     // 8 bytes
inline constexpr uint32_t EndTotalEntries = 32;      // 8 bytes
inline constexpr uint32_t EndDirectorySize = 40;     // 8 bytes
inline constexpr uint32_t EndDirectoryOffset = 48;   // 8 bytes
inline constexpr uint32_t EndRecordFixedSize = 56;
inline constexpr uint32_t LocatorSignature = 0x07064b50;    // PK\6\7
inline constexpr uint32_t LocatorEndRecordDisk = 4;
inline constexpr uint32_t LocatorEndRecordOffset = 8;  // 8 bytes
inline constexpr uint32_t LocatorTotalDisks = 16;
inline constexpr uint32_t LocatorSize = 20;

// A 32-bit size or offset, or a 16-bit count or disk number, whose value is in the ZIP64
// extra field or end record.
inline constexpr uint32_t Marker32 = 0xffffffff;
inline constexpr uint32_t Marker16 = 0xffff;
// What a ZIP64 entry or end record needs to be read: version 4.5.
inline constexpr uint32_t VersionNeeded = 45;
// Data descriptor with 8-byte sizes, behind its signature: signature, CRC-32, two sizes.
inline constexpr uint32_t SignedDescriptorSize = 24;
// Sizes and offsets stay below 2^63, so that they fit every signed file offset.
inline constexpr uint64_t MaxValue = 0x7fffffffffffffffull;
}  // namespace zip64

// Little-endian access to a record held in memory.
inline uint16_t GetU16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t GetU64(const unsigned char* p) {
  return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}
inline void PutU16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutU32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}
inline void PutU64(unsigned char* p, uint64_t v) {
  PutU32(p, static_cast<uint32_t>(v));
  PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Little-endian fields appended to a record being built in memory.
inline void AppendU16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
inline void AppendU32(std::string& out, uint32_t v) {
  AppendU16(out, v & 0xffff);
  AppendU16(out, v >> 16);
}

}  // namespace kolvane::zipformat
