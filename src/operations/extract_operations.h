// The reading operations of the control: TestFile, ExtractToMemory and ExtractFile, with the
// steps they share (finding the entry, opening its data, judging how its reading ended).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_types.h"
#include "archive/entry_timestamps.h"
#include "kolvane/KolvaneCtrl.h"
#include "operations/operation.h"
#include "operations/operation_settings.h"
#include "platform/extraction_folder.h"

namespace kolvane {

class DecodeAhead;
class TestAhead;
struct DecodedEntry;
struct FileJob;
class FileWriters;
struct PlannedEntry;

// Entry data moves between the reader and the events in blocks of this size.
inline constexpr uint32_t EntryBlockSize = 2048;

// The entry that a reading operation found and made current.
struct FoundEntry {
  EntryInfo info;
  // The entry's name as text, whole: the stored name up to its first NUL, or the UTF-8 name
  // of its Unicode path block where that counts (archive/read/entry_text.h).
  std::string storedName;
  bool nameFromBlock = false;  // storedName is the Unicode path block's text
};

// Whether an entry is a folder: bit 0x10 of the low byte of its external attributes, or a
// stored name that ends with a slash (as some writers mark folders without the bit).
bool IsFolderEntry(const FoundEntry& entry);

// Why an entry is refused (in the text of "Couldn't open output file!(...)").
inline constexpr const char* ReasonThroughLink = "a folder on its path is a symbolic link";
inline constexpr const char* ReasonFileInTheWay = "a file is in the way";
inline constexpr const char* ReasonEscapingLink =
    "the link's target is absolute or leads outside the destination";

// A link entry that MakeQueuedLinks could not make.
struct LinkEntryFailure {
  int32_t index;            // the entry's index in the archive
  std::string description;  // "Couldn't open output file!(...)", as raised for a file
};

// What one top-level ExtractFile call keeps from entry to entry: the destination with the
// folders of the last path open, the entry's extra field, the link entries queued (links are
// made after every file), and the first entry refused because extracting it would pass
// through or create an escaping link. A pattern walk goes on past such an entry and raises
// its error at the end.
struct ExtractionContext {
  platform::ExtractionFolder folder;
  DecodeAhead* ahead = nullptr;  // the entries being decoded ahead, if any (not owned)
  // The workers that make the files of entries decoded ahead, if any (not owned), and how
  // the making of the last entry's file ends (null when none was handed to them).
  FileWriters* files = nullptr;
  std::shared_ptr<FileJob> lastFile;
  std::vector<unsigned char> extra;
  std::unique_ptr<char[]> chunk;  // decoded data, EntryBlocks::ChunkSize bytes once made
  bool inWalk = false;
  std::string refusal;  // the description of the first refused entry
  int32_t entryIndex = -1;  // the index of the entry being extracted, when known
  struct QueuedEntry {
    int32_t index;
    std::string name;  // as given to ExtractEntry
  };
  std::vector<QueuedEntry> queuedLinks;  // by the tag given to the folder
};

// Where one entry goes: a path below a folder, and what the finished file gets.
struct EntryPlacement {
  std::string root;      // BasePath, or the folder of a path the host chose
  std::string relative;  // below root, walked without following links
  std::string hostPath;  // the path the host chose instead of the entry's own (empty: none)
  bool isLink = false;   // a Unix link entry: its data is the link's target
  platform::PlacedSettings settings;
};

struct ExtractOperations {
  static int32_t TestFile(const Operation& op, const Text& filename);
  static int32_t ExtractToMemory(const Operation& op, const Text& name);
  static int32_t ExtractFile(const Operation& op, const Text& filename);
  // For hosts of the C++ interface (the command line's cat): the entry's data, decoded (and
  // decrypted) with Password, handed to `sink` as bytes block by block and never through a
  // file. Finds and opens the entry as ExtractToMemory does and raises the same errors; fires
  // no event. A sink that returns false stops the data (result 0, as Cancel does). The result
  // is ExtractToMemory's; a folder entry gives 0 and no data.
  static int32_t ReadEntryBytes(const Operation& op, const std::string& name,
                                const std::function<bool(const char*, size_t)>& sink);

  // ---- Shared steps ----
  // The first steps of TestFile and ExtractToMemory: takes Password, finds the entry and
  // opens its data. false for a folder entry, which has no data to read.
  // With `ahead`, the entry as a worker decoded it goes to *decoded when there is one, and
  // nothing is opened then.
  static bool BeginEntryRead(const Operation& op, const std::string& name, FoundEntry* entry,
                             DecodeAhead* ahead = nullptr,
                             std::shared_ptr<const DecodedEntry>* decoded = nullptr);
  // The decoding ahead of a walk that will read `entries` in this order on the operation's
  // worker threads (Threads), keeping the bytes for extraction; null with one thread, or
  // when the archive was not opened from a file by its path.
  static std::unique_ptr<DecodeAhead> PlanDecoding(const Operation& op,
                                                   std::vector<PlannedEntry> entries,
                                                   bool keepBytes);
  // The checking ahead of a test walk over every entry in directory order on the operation's
  // worker threads; null with one thread, or when the archive was not opened from a file by
  // its path. The archive stays open while it lives.
  static std::unique_ptr<TestAhead> PlanTest(const Operation& op);
  // Whether entry `index` read back intact on the workers of `ahead` (null: false); an entry
  // that did not is read by the walk itself.
  static bool TestedAhead(const Operation& op, TestAhead* ahead, int32_t index);
  // Raises "ZIP not open" when no archive is open for reading.
  static void RequireReader(const Operation& op);
  // Makes the entry with this stored name current and reads its record: an entry of exactly
  // that name, else one that differs only in ASCII case; names of any length. Raises "File
  // not found in ZIP." when no entry has it.
  static FoundEntry FindEntry(const Operation& op, const std::string& name);
  // The same without raising: false when there is no archive or no such entry.
  static bool TryFindEntry(const Operation& op, const std::string& name, FoundEntry* entry);
  // The current entry's record and whole stored name; false when it cannot be read.
  static bool CurrentRecord(const Operation& op, FoundEntry* entry);
  // Opens the current entry's data. A wrong or missing password, a header that cannot be
  // read and the AES failures raise their errors; any other result (a local header that
  // does not match, a method not decoded) is returned, and reading then reports
  // ParameterError.
  static ArchiveResult OpenEntryData(const Operation& op, const std::string& password);
  // Closes the entry's data and gives the status of its reading: the last read's negative
  // result (data cut short counts as CrcError); 0 when the host stopped it; CrcError when it
  // was read to its end but fewer bytes came than its size or their CRC-32 differs.
  static int32_t FinishEntryData(const Operation& op, int32_t lastRead, bool stopped,
                                 uint64_t delivered, const EntryInfo& info);

  // ---- ExtractFile ----
  static int32_t ExtractPattern(const Operation& op, const std::string& pattern);
  // The entries that match, each by ExtractEntry: the first nonzero result ends the walk.
  static int32_t ExtractMatching(const Operation& op, const std::string& pattern,
                                 ExtractionContext& context);
  static int32_t ExtractEntry(const Operation& op, const std::string& argument,
                              ExtractionContext& context);
  // Fails an entry that must not be extracted: raises the error at once, or in a pattern
  // walk keeps it for the walk's end and returns 0.
  static int32_t RefuseEntry(ExtractionContext& context, const char* reason,
                             const std::string& name);
  // Makes (by its path) and opens the folder an entry is placed below; raises "Couldn't open
  // output file!" when it cannot be opened.
  static void OpenPlacement(const Operation& op, ExtractionContext& context,
                            const std::string& root, bool dataOpen);
  [[noreturn]] static void RaiseOutputFileError(int error);
  // "Couldn't open output file!(error N: the system's words for N)".
  static std::string OutputFileErrorText(int error);
  // Writes the open entry's data to a new file, or makes the link its data names.
  // `decoded`: the entry's data as a worker decoded it (nothing is open then), or null.
  static int32_t WriteEntryFile(const Operation& op, ExtractionContext& context,
                                const std::string& argument, const EntryPlacement& placement,
                                bool dataOpen, const FoundEntry& entry,
                                const std::shared_ptr<const DecodedEntry>& decoded);
  // WriteEntryFile's events for an entry decoded ahead whose file `context.files` makes.
  static int32_t WriteDetachedFile(const Operation& op, ExtractionContext& context,
                                   const std::string& argument, const EntryPlacement& placement,
                                   const FoundEntry& entry,
                                   const std::shared_ptr<const DecodedEntry>& decoded,
                                   platform::DetachedFile file);
  static int32_t WriteEntryLink(const Operation& op, ExtractionContext& context,
                                const std::string& argument, const EntryPlacement& placement,
                                bool dataOpen, const FoundEntry& entry);
  // Makes the links that the entries extracted with `context` queued (with the check of
  // UnsafeLinks) and gives those not made. Raises nothing: ExtractFile raises the first.
  static std::vector<LinkEntryFailure> MakeQueuedLinks(const Operation& op,
                                                       ExtractionContext& context);
  // FileCount's value, read afresh; raises "ZIP not open" when a handler closed the archive.
  static int32_t EntryCount(const Operation& op);

  // ---- For hosts of the C++ interface (the command line) ----
  // Entry `index` of the open archive made current, with its whole record and stored name and
  // the offset of its local header; false when there is no archive or no such entry.
  static bool EntryRecordAt(const Operation& op, int32_t index, FoundEntry* entry,
                            uint64_t* localHeaderOffset);
  // ExtractFile and TestFile of entry `index` itself: its stored name is never taken as a
  // pattern, and of several entries with that name (or names equal but for case) this one is
  // read. Raise and return what those raise and return; "File not found in ZIP." when there
  // is no such entry.
  // Calls that share `context` share one destination, as the entries of one ExtractFile walk
  // do: link entries are made by MakeQueuedLinks, after the files; folders get their times
  // and permissions at context.folder.Close(), after the files made in them. A refused entry
  // raises its error, as outside a walk.
  static int32_t ExtractEntryAt(const Operation& op, int32_t index, ExtractionContext& context);
  // With `ahead` (planned without keeping bytes), the entries decoded ahead are tested.
  static int32_t TestEntryAt(const Operation& op, int32_t index, DecodeAhead* ahead = nullptr);
  // TestFile of the entry named `name`, with its decoding ahead if any.
  static int32_t TestNamed(const Operation& op, const std::string& name, DecodeAhead* ahead);
  // The exact UTC modification time that the current entry (whose record is `info`) keeps in
  // its central extra field: its NTFS times or its extended timestamp. false when it keeps
  // none. `extra` is the space the field is read into.
  static bool CurrentExactTime(const Operation& op, const EntryInfo& info,
                               std::vector<unsigned char>* extra, ExactTime* time);
  // Makes entry `index` current and gives its stored name; raises "File not found in ZIP."
  // when there is none.
  static std::string StoredNameAt(const Operation& op, int32_t index);
  // The indexes of the entries whose stored name is `name` (or equals it without ASCII
  // case), in directory order, found through the directory's index; empty without an archive.
  static std::vector<int32_t> EntriesNamed(const Operation& op, const std::string& name,
                                           bool ignoreCase);
  // The workers that make the files of an extraction whose entries are decoded ahead (see
  // file_writers.h), for ExtractionContext::files; null on one thread. Only for a host whose
  // events show nothing of a file's data: the events of an entry's data fire before its
  // file is made, so a failure to make it cannot stop them.
  static std::unique_ptr<FileWriters> PlanFileWriters(const Operation& op);
  // How the making of a file by the workers failed, as the error that making it on this
  // thread raises would tell it (its number and description): false when it did not fail.
  // Waits for it to end. `systemError` (may be null) gets the system's error number behind a
  // write error (one that could not be created has it in its description).
  static bool FileWriteError(const std::shared_ptr<FileJob>& job, int32_t* number,
                             std::string* description, int* systemError = nullptr);
  // The whole archive comment as stored, however long; raises "ZIP not open".
  static std::string WholeArchiveComment(const Operation& op);
};

}  // namespace kolvane
