// Reads the same bytes with this reader and with libzip. Where both open the archive, they
// must see the same entries: the same count, and for each entry the same stored name and
// uncompressed size, and the same bytes where both read its data to the end without an error.
// Any disagreement aborts, so that the fuzzer keeps the input as a finding. Where the readers
// differ by design, the case is recognised below and left out, with the reason.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/read/archive_reader.h"

using namespace kolvane;

namespace {

// Contents are compared up to this many bytes; a longer entry is read no further by either.
constexpr size_t ContentLimit = 1 << 20;

struct Entry {
  std::string name;
  // The central record carries a UTF-8 name block (0x7075). The two readers take the block's
  // name by different rules (this one also wants well-formed UTF-8 without a NUL and the CRC
  // over every stored byte), so only names without a block are compared.
  bool nameBlock = false;
  uint64_t size = 0;
  bool read = false;  // the whole data was delivered and checked without an error
  std::string data;
};

void Disagree(const char* what, size_t index, const std::string& ours = "",
              const std::string& theirs = "") {
  std::fprintf(stderr, "readers disagree on entry %zu: %s (ours \"%s\", libzip's \"%s\")\n",
               index, what, ours.c_str(), theirs.c_str());
  std::abort();
}

bool ReadOurs(const uint8_t* data, size_t size, std::vector<Entry>* entries) {
  FILE* stream = std::tmpfile();
  if (stream == nullptr) return false;
  if (fwrite(data, 1, size, stream) != size || fflush(stream) != 0) {
    fclose(stream);
    return false;
  }
  ArchiveReader* reader = ArchiveReader::OpenStream(stream);
  if (reader == nullptr) return false;
  bool complete = true;
  GlobalInfo global;
  if (GetGlobalInfo(reader, &global) != Ok) complete = false;
  if (complete && global.entryCount > 0 && GoToFirstEntry(reader) == Ok) {
    do {
      Entry entry;
      EntryInfo info;
      if (GetCurrentEntryInfo(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != Ok) {
        complete = false;
        break;
      }
      std::vector<char> name(size_t{info.nameLength} + 1, '\0');
      std::vector<unsigned char> extra(size_t{info.extraLength} + 1, 0);
      GetCurrentEntryInfo(reader, nullptr, name.data(), info.nameLength + 1, extra.data(),
                          info.extraLength, nullptr, 0);
      entry.name.assign(name.data(), info.nameLength);
      for (size_t at = 0; at + 4 <= info.extraLength;) {
        const uint32_t tag = extra[at] | uint32_t{extra[at + 1]} << 8;
        const size_t length = extra[at + 2] | size_t{extra[at + 3]} << 8;
        if (tag == 0x7075) entry.nameBlock = true;
        at += 4 + length;
      }
      entry.size = info.uncompressedSize;
      if ((info.flags & FlagEncrypted) == 0 && OpenCurrentEntry(reader, nullptr) == Ok) {
        char block[16384];
        int32_t got;
        bool failed = false;
        while (entry.data.size() <= ContentLimit &&
               (got = ReadCurrentEntry(reader, block, sizeof block)) != 0) {
          if (got < 0) {
            failed = true;
            break;
          }
          entry.data.append(block, static_cast<size_t>(got));
        }
        const bool whole = entry.data.size() <= ContentLimit;
        entry.read = CloseCurrentEntry(reader) == Ok && !failed && whole;
      }
      entries->push_back(std::move(entry));
    } while (GoToNextEntry(reader, nullptr) == Ok);
  }
  if (complete && entries->size() != global.entryCount) complete = false;
  ArchiveReader::Close(reader);
  return complete;
}

bool ReadTheirs(const uint8_t* data, size_t size, std::vector<Entry>* entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  if (source == nullptr) return false;
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    zip_source_free(source);
    return false;
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    Entry entry;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0) {
      entries->push_back(std::move(entry));
      continue;
    }
    if ((stat.valid & ZIP_STAT_NAME) != 0 && stat.name != nullptr) entry.name = stat.name;
    if ((stat.valid & ZIP_STAT_SIZE) != 0) entry.size = stat.size;
    const bool encrypted =
        (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
    zip_file_t* file =
        encrypted ? nullptr : zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (file != nullptr) {
      char block[16384];
      zip_int64_t got;
      bool failed = false;
      while (entry.data.size() <= ContentLimit &&
             (got = zip_fread(file, block, sizeof block)) != 0) {
        if (got < 0) {
          failed = true;
          break;
        }
        entry.data.append(block, static_cast<size_t>(got));
      }
      entry.read = !failed && entry.data.size() <= ContentLimit;
      if (zip_fclose(file) != 0) entry.read = false;
    }
    entries->push_back(std::move(entry));
  }
  zip_discard(archive);
  return true;
}

}  // namespace

// Whether the bytes hold more than one end record signature. This reader takes the record
// nearest the end of the file whose comment fits; libzip weighs the candidates and may take
// an earlier one (an archive stored inside another's data, say). Both are sound readings of
// ambiguous bytes, so such inputs are not compared.
bool SeveralEndRecords(const uint8_t* data, size_t size) {
  static const uint8_t signature[4] = {'P', 'K', 5, 6};
  int found = 0;
  for (size_t i = 0; i + 4 <= size && found < 2; ++i)
    if (std::memcmp(data + i, signature, 4) == 0) ++found;
  return found > 1;
}

uint32_t U32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}

// Whether the directory could be in two places: the end record's offset holds a central record,
// yet the directory it describes does not end where the end record starts. This reader counts
// the offset from behind the bytes in front of the archive (a self-extractor's stub) whenever
// the directory ends short of the end record; libzip takes the offset as it stands when a
// record is there. Again two readings of bytes that say two things.
bool TwoDirectoryPlaces(const uint8_t* data, size_t size) {
  static const uint8_t signature[4] = {'P', 'K', 5, 6};
  for (size_t at = size >= 22 ? size - 22 + 1 : 0; at-- > 0;) {
    if (std::memcmp(data + at, signature, 4) != 0) continue;
    const uint64_t directorySize = U32(data + at + 12);
    const uint64_t offset = U32(data + at + 16);
    return offset + directorySize != at && offset + 4 <= size && data[offset] == 'P' &&
           data[offset + 1] == 'K' && data[offset + 2] == 1 && data[offset + 3] == 2;
  }
  return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (SeveralEndRecords(data, size) || TwoDirectoryPlaces(data, size)) return 0;
  std::vector<Entry> ours, theirs;
  const bool oursOpened = ReadOurs(data, size, &ours);
  const bool theirsOpened = ReadTheirs(data, size, &theirs);
  if (!oursOpened || !theirsOpened) return 0;  // one refuses the archive: nothing to compare
  if (ours.size() != theirs.size())
    Disagree("entry count", 0, std::to_string(ours.size()), std::to_string(theirs.size()));
  for (size_t i = 0; i < ours.size(); ++i) {
    const Entry& a = ours[i];
    const Entry& b = theirs[i];
    // A stored name with a NUL in it: this reader's name ends there, libzip writes the NUL as
    // another character and goes on. Only the part before the NUL is the same name.
    const size_t nul = a.name.find('\0');
    const std::string theirName = nul == std::string::npos ? b.name : b.name.substr(0, nul);
    if (!a.nameBlock && a.name.substr(0, nul) != theirName) Disagree("name", i, a.name, b.name);
    if (a.size != b.size) Disagree("size", i, std::to_string(a.size), std::to_string(b.size));
    if (a.read && b.read && a.data != b.data) Disagree("content", i);
  }
  return 0;
}
