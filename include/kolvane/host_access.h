// What a program that drives the control itself (a command line, a language binding) can do
// beyond the automation members: read the directory by index with whole records and names,
// read an entry's bytes without events, extract and test entries by index with decoding
// ahead, add one file, a folder entry or bytes, gather the files of one add into one rewrite,
// remove a set of entries in one rewrite, and stage a new archive beside an old one.
//
// Every call works on the control's own session and fires its events as the automation
// members do; errors are raised as AutomationError, results are the members' status numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kolvane/KolvaneCtrl.h"
#include "kolvane/types.h"

namespace kolvane {

struct Operation;

// An entry's central record as stored, with its whole name however long.
struct EntryRecord {
  // The name as stored up to its first NUL, or the UTF-8 name of its Unicode path field
  // where that field's CRC-32 matches the stored name (nameFromUnicodeField).
  std::string storedName;
  bool nameFromUnicodeField = false;
  uint32_t versionMadeBy = 0;
  uint32_t versionNeeded = 0;
  uint32_t flags = 0;
  uint32_t method = 0;
  uint32_t dosDateTime = 0;
  uint32_t crc32 = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint32_t commentLength = 0;
  uint32_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint64_t localHeaderOffset = 0;  // from the archive's start
  // Attribute bit 0x10, or a stored name that ends with a slash.
  bool isFolder = false;
  // The exact UTC modification time of the central extra field (NTFS times or extended
  // timestamp), when asked for and the entry keeps one.
  bool hasExactTime = false;
  int64_t exactSeconds = 0;  // since 1970-01-01 00:00:00 UTC
  uint32_t exactNanoseconds = 0;
};

// An entry a walk of reads will take, in the walk's order, for decoding ahead.
struct PlannedRead {
  int32_t index = 0;  // its number in the directory
  uint64_t size = 0;  // its uncompressed size, as the directory gives it
};

// A link entry that was extracted but whose link was not made.
struct LinkFailure {
  int32_t index = 0;
  std::string description;  // "Couldn't open output file!(...)", as raised for a file
};

// A path to add, taken as written (no list, pattern or backslash syntax) and resolved
// against the base folder: a file, or a walk of everything below a folder.
struct PathToAdd {
  std::string path;            // the full path
  size_t basePrefixLength = 0;  // length of the base folder put in front (0: none was)
  bool isWalk = false;          // a folder: walk folderPart with mask
  std::string folderPart;
  std::string mask;
};

// A file a walk found, and a file the walk of an add is expected to add.
struct WalkedFile {
  uint64_t size = 0;
  Date lastWrite = 0;  // local time
};
struct PlannedAdd {
  std::string path;
  uint64_t size = 0;
};

class HostAccess {
 public:
  explicit HostAccess(CKolvaneCtrl& control);
  ~HostAccess();
  HostAccess(const HostAccess&) = delete;
  HostAccess& operator=(const HostAccess&) = delete;

  CKolvaneCtrl& Control() { return control_; }

  // ---- The directory ----
  // Entry `index` made current, with its whole record (and its exact time when
  // `withExactTime`); false when there is no archive, no such entry, or its record does not
  // read.
  bool EntryRecordAt(int32_t index, EntryRecord* record, bool withExactTime);
  // Entry `index` made current, and its stored name; raises "File not found in ZIP." when
  // there is none, "ZIP not open" without an archive.
  std::string StoredNameAt(int32_t index);
  // The indexes of the entries whose stored name is `name` (or equals it but for ASCII case),
  // in directory order, through the directory's index; empty without an archive.
  std::vector<int32_t> EntriesNamed(const std::string& name, bool ignoreCase);
  // The whole archive comment as stored, however long; raises "ZIP not open".
  std::string WholeArchiveComment();

  // ---- Reading ----
  // The entry's data decoded (and decrypted with Password), handed to `sink` block by block,
  // never through a file; no event fires. A sink that returns false stops the data (result
  // 0). Finds the entry, raises and returns as ExtractToMemory; a folder entry gives 0.
  int32_t ReadEntryBytes(const std::string& name,
                         const std::function<bool(const char*, size_t)>& sink);

  // ---- Adding ----
  // Rules a host sets for the adds that follow (see AddHostRules).
  void SetAddRules(const AddHostRules& rules);
  // `path` taken as written, against `basePath`: an existing folder (or an empty path, the
  // base folder or else the current one) becomes a walk of everything below it.
  static PathToAdd ResolveAddPath(const std::string& path, const std::string& basePath);
  // The entry name of a file found at `path` below a resolved path (see AddFile's rules).
  static std::string EntryNameForFile(const std::string& path, size_t basePrefixLength,
                                      bool preservePaths);
  // The walk of a resolved path as AddFile walks it: `visit` for each file in name order,
  // descending into subfolders while `subfolders`; links visited as themselves with
  // `linksAsLinks`; with `emptyFolder`, also each folder (path ending in '/') that holds
  // nothing. A non-zero result of a visitor ends the walk and is returned.
  using FileVisitor = std::function<int32_t(const std::string& path, const WalkedFile&)>;
  using FolderVisitor = std::function<int32_t(const std::string& folderPath)>;
  static int32_t WalkAddPath(const PathToAdd& path, bool subfolders, bool linksAsLinks,
                             const FileVisitor& visit, const FolderVisitor* emptyFolder);
  // AddFile of the one file (or link) at `path`, never taken as a pattern or list; its
  // entry name is the path without its first `basePrefixLength` bytes (see AddFile).
  int32_t AddOneFile(const std::string& path, size_t basePrefixLength, const std::string& comment);
  // An entry with no data for the folder at `folderPath`, named `name` (ending in '/'), with
  // the folder's attributes, time and mode; false when the folder is not there.
  bool AddFolderEntry(const std::string& name, const std::string& folderPath,
                      const std::string& comment);
  // AddFileFromMemory with the data given as bytes, exactly, instead of through GetData.
  int32_t AddBytes(const std::string& name, Date date, int32_t attributes,
                   const std::string& comment, const char* data, size_t size);

  // While it lives (the outermost one), the files added that would each be merged into the
  // open archive by a rewrite of their own go in together, by one rewrite.
  class AddBatch {
   public:
    explicit AddBatch(HostAccess& host);
    ~AddBatch();  // brings in what is left, raising nothing
    AddBatch(const AddBatch&) = delete;
    AddBatch& operator=(const AddBatch&) = delete;
    // Brings in what is left: raises "Write error" (the archive as it was before the
    // gathered files) or "Couldn't open ZIP". Without `reopen` the session stays closed.
    void Finish(bool reopen = true);

   private:
    struct State;
    std::unique_ptr<State> state_;
  };

  // While it lives, the files listed (in the order they are expected to be added) are
  // compressed ahead on the control's worker threads; the bytes that go in are those the
  // serial path writes. Does nothing with one thread or fewer than two files.
  class CompressAhead {
   public:
    CompressAhead(HostAccess& host, std::vector<PlannedAdd> files);
    ~CompressAhead();
    CompressAhead(const CompressAhead&) = delete;
    CompressAhead& operator=(const CompressAhead&) = delete;

   private:
    struct State;
    std::unique_ptr<State> state_;
  };

  // ---- Removing ----
  // Takes every entry whose stored name is one of `names` (exact bytes) out of the open
  // archive in one rewrite and reads it again. The number removed; raises "File not found in
  // ZIP." when none has such a name; -1 when the rewrite failed (archive unchanged, session
  // closed), with the system's error number behind it in `systemError` (may be null; 0 when
  // none is known).
  int32_t RemoveEntries(const std::set<std::string>& names, int* systemError = nullptr);

  // ---- The archive file ----
  // Puts back the archive at `path` as it was before an append that was cut short, when a
  // journal beside it says so. false when a journal is there but could not be applied.
  static bool RecoverInterruptedChange(const std::string& path);

 private:
  friend class EntryExtraction;
  friend class EntryTesting;
  struct Scratch;
  Operation Op();  // the control's session, progress, events and settings
  CKolvaneCtrl& control_;
  std::unique_ptr<Scratch> scratch_;  // made when first needed, kept from call to call
};

// The making of an entry's file on a worker thread (opaque; see EntryExtraction).
struct FileJob;

// The entries extracted through one EntryExtraction share one destination, as the entries of
// one ExtractFile walk do: link entries are made by MakeQueuedLinks, after the files; folders
// get their times and permissions at Close, after the files made in them.
class EntryExtraction {
 public:
  // `ahead`: the file entries this extraction will take, in its order, decoded ahead on the
  // control's worker threads (none with one thread or an empty list). `filesAhead`: the
  // files of the entries decoded ahead are made on the workers too (see TakeFileJob), for a
  // host whose events show nothing of a file's data: they fire before its file is made, so a
  // failure to make it cannot stop them.
  EntryExtraction(HostAccess& host, std::vector<PlannedRead> ahead = {},
                  bool filesAhead = false);
  ~EntryExtraction();
  EntryExtraction(const EntryExtraction&) = delete;
  EntryExtraction& operator=(const EntryExtraction&) = delete;

  // ExtractFile of entry `index` itself: its stored name is never a pattern, and of several
  // entries of that name this one is read. Raises and returns what ExtractFile does; a
  // refused entry raises its error.
  int32_t ExtractAt(int32_t index);
  // The making of the last extracted entry's file when a worker makes it, else null.
  std::shared_ptr<FileJob> TakeFileJob();
  // Whether the file is made (a null job: it was, on this thread).
  static bool FileMade(const std::shared_ptr<FileJob>& job);
  // Waits for the file, and tells how making it failed as the error that making it on this
  // thread raises would (its number and description); false when it did not fail.
  // `systemError` (may be null) gets the system's error number behind a write error.
  static bool FileError(const std::shared_ptr<FileJob>& job, int32_t* number,
                        std::string* description, int* systemError = nullptr);
  // Waits until every file queued for the workers is made.
  void WaitForFiles();
  // The path of the destination folder open (empty while none is), and whether this
  // extraction created the folder `relative` below it, so that nothing stood in it then.
  const std::string& Root() const;
  bool MadeFolder(std::string_view relative) const;
  // Makes the links the extracted link entries queued (checked as UnsafeLinks says) and
  // gives those not made. Raises nothing.
  std::vector<LinkFailure> MakeQueuedLinks();
  // Gives the folders made their times and permissions.
  void Close();

 private:
  struct State;
  HostAccess& host_;
  std::unique_ptr<State> state_;
};

// TestFile of entries by index, with the entries of the walk decoded ahead.
class EntryTesting {
 public:
  EntryTesting(HostAccess& host, std::vector<PlannedRead> ahead = {});
  // Every entry of the archive checked ahead on the control's worker threads (none with one
  // thread), in directory order, keeping no decoded bytes: each entry only leaves whether it
  // read back intact (see IntactAhead). A handler may close or reopen the archive meanwhile:
  // the entries are then for TestAt.
  struct EveryEntry {};
  EntryTesting(HostAccess& host, EveryEntry);
  ~EntryTesting();
  EntryTesting(const EntryTesting&) = delete;
  EntryTesting& operator=(const EntryTesting&) = delete;

  // TestFile of entry `index` itself (as EntryExtraction::ExtractAt finds it).
  int32_t TestAt(int32_t index);
  // With EveryEntry: whether entry `index` read back intact on a worker, waiting for it.
  // Such an entry's TestAt would give 0 and fire only Status events; any other (damaged,
  // encrypted, a folder, refused, or not reached) gives false and is for TestAt. Asked for
  // in increasing order of `index`; false without EveryEntry.
  bool IntactAhead(int32_t index);

 private:
  struct State;
  HostAccess& host_;
  std::unique_ptr<State> state_;
};

// A new archive written beside the file at `path`, which takes the file's place only when
// committed: until then the file is untouched (or stays absent). Holds the file's rewrite
// lock from the start (applying the journal of an append cut short); an archive not
// committed is removed when it goes.
class StagedArchive {
 public:
  explicit StagedArchive(const std::string& path);
  ~StagedArchive();
  StagedArchive(const StagedArchive&) = delete;
  StagedArchive& operator=(const StagedArchive&) = delete;

  // false when the lock, a journal or the temporary file stood in the way.
  bool IsOpen() const;
  // Where the new archive is to be written, by its name.
  const std::string& TempPath() const;
  // Flushes the new archive, gives it the file's owner and permissions and renames it over
  // the file; false (new archive removed, file untouched) when a step fails.
  bool Commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kolvane
