// AddFile and AddFileFromMemory: the parts of the control that put entries into an archive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kolvane/KolvaneCtrl.h"
#include "operations/add_rules.h"
#include "operations/compress_ahead.h"
#include "operations/operation.h"
#include "operations/operation_settings.h"
#include "operations/progress.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/rewrite_lock.h"

namespace kolvane {

class ArchiveWriter;
struct AddBatch;

// The way one new entry reaches the archive, chosen from the session and the password.
enum class AddRoute {
  Direct,           // into the archive being created
  Merge,            // a one-entry temporary archive merged into the archive
  EncryptNew,       // an encrypted temporary archive in place of an archive with no entries
  EncryptAndMerge,  // an encrypted temporary archive merged into the archive
};

// One entry's route while it is written. The temporary archive lives beside the archive,
// under a private unpredictable name, and is removed whatever happens.
struct RouteState {
  ~RouteState() { platform::WipeSecret(password); }
  AddRoute route = AddRoute::Direct;
  std::string archivePath;
  std::string archiveComment;  // what EncryptNew gives the new archive
  std::string password;    // the entry is encrypted as it is written when not empty
  platform::PendingTemp firstTemp;  // the temporary one-entry archive (no path: none)
  ArchiveWriter* tempWriter = nullptr;
  // A Merge whose entry goes into the running add's temporary archive (AddBatch) instead,
  // the one of this generation.
  bool batched = false;
  uint64_t batchGeneration = 0;
};

// What an entry is opened with.
struct NewEntry {
  std::string name;
  CalendarTime time;
  uint32_t externalAttributes = 0;
  std::string comment;
  // The CRC-32 of the data when taken before it is written (a first read of a file), which
  // an encrypted entry's check byte then comes from.
  bool crcKnown = false;
  uint32_t dataCrc = 0;
  uint32_t versionMadeBy = 0;  // 0: the writer's own rule
  std::string extra;           // the extra field of both headers
  uint64_t expectedSize = UINT64_MAX;  // the data's size when known in advance (a file's)
};

// Makes an entry for a file found on a Unix system carry what Info-ZIP's zip stores there:
// "version made by" Unix, the file's mode in the high half of the attributes (the attribute
// word stays in the low byte) and an extended timestamp with the modification time, in UTC
// so that it survives any time zone. `dateKept`: the host left the file's date alone, so
// its exact time is used; otherwise the (local) date the host gave. Nothing changes for a
// file without a Unix mode.
void AddUnixFields(const platform::FoundFile& file, bool dateKept, Date date, NewEntry* entry);

// The entry a host describes: its date taken into the range a DOS date holds (one that cannot
// be broken down gives the earliest time), its attributes as given.
NewEntry DescribeNewEntry(std::string name, Date date, int32_t attributes, std::string comment);

// Calls `visit` with the path and description of each file in `folderPart` whose name
// matches `mask`, in name order, and, while `subfolders` holds, descends into every
// subfolder with the same mask (before the files that sort after it). Symbolic links are
// followed; a folder already on the way down is not entered again. A non-zero result of
// `visit` ends the walk and is returned; 0 after a complete walk.
// With `emptyFolder`, a walk of every name (mask "*") also calls it with the path (ending in
// '/') of each folder it enters that holds nothing.
using FileVisitor = std::function<int32_t(const std::string& path, const platform::FoundFile&)>;
using EmptyFolderVisitor = std::function<int32_t(const std::string& folderPath)>;
// With `linksAsLinks` symbolic links are visited as themselves (FoundFile::isLink) and
// never descended into.
int32_t WalkPattern(const std::string& folderPart, const std::string& mask,
                    const bool& subfolders, const FileVisitor& visit, bool linksAsLinks = false,
                    const EmptyFolderVisitor* emptyFolder = nullptr);

// A walk of a pattern taken once and gone through later: AddFile lists a folder's files
// before it adds any, so that their sizes make the total, and adds them from that list.
// Going through it enters a folder only while `subfolders` then holds, as a walk made at
// that moment would (a handler may turn ProcessSubfolders off); a folder that the first walk
// did not enter, subfolders being off, is walked when it is reached with them on.
class PatternWalk {
 public:
  struct Step {
    enum Kind { File, Folder, UnlistedFolder } kind;
    std::string path;  // a folder's ends with '/'
    platform::FoundFile info;
    size_t end = 0;  // Folder: the index after its last step
  };

  PatternWalk(const std::string& folderPart, std::string mask, bool subfolders,
              bool linksAsLinks);
  // Every step as the walk found it, in its order.
  const std::vector<Step>& Steps() const { return steps_; }
  // Calls `visit` with each file as WalkPattern would; a non-zero result ends it and is
  // returned.
  int32_t Replay(const bool& subfolders, const FileVisitor& visit) const;

 private:
  std::vector<Step> steps_;
  std::string mask_;
  bool linksAsLinks_;
};

struct AddOperations {
  // ---- AddFile ----
  // One argument: empty, a list, a pattern, a folder or a file.
  static int32_t AddArgument(const Operation& op, const std::string& argument,
                             const std::string& comment);
  // One file: preprocessing event, route, data with progress events, finishing.
  static int32_t AddOneFile(const Operation& op, const std::string& path, size_t basePrefixLength,
                            const std::string& comment);
  // A symbolic link stored as a link (StoreLinks): its target is the entry's data.
  static int32_t AddOneLink(const Operation& op, const std::string& path, size_t basePrefixLength,
                            const std::string& comment, const platform::FoundFile& info);
  // The preprocessing event for a file or link found on disk (`info`), to be named `name`:
  // the host may change the name, date, attributes and comment, or cancel (false). Otherwise
  // `entry` is what it agreed to, with the Unix fields of the file (its exact time while the
  // host left the date alone).
  static bool PreprocessFoundFile(const Operation& op, const std::string& name,
                                  const platform::FoundFile& info, const std::string& comment,
                                  NewEntry* entry);
  // One item of an argument (no ';' in it) as the call found it when it began: the file
  // it names or the walk of its pattern, with the settings it was read by.
  struct ArgumentItem {
    std::string text;  // trimmed; empty: adds nothing
    std::string basePath;
    bool storeLinks = false;
    ResolvedArgument resolved{};
    std::unique_ptr<PatternWalk> walk;  // for a pattern
    uint64_t namedSize = 0;  // a file named alone (0 when it is none)
  };
  static ArgumentItem ReadItem(const Operation& op, const std::string& item);
  // Adds the item's files; a non-zero result of one ends it and is returned.
  static int32_t AddItem(const Operation& op, const ArgumentItem& item, const std::string& comment);

  // ---- Folder entries ----
  // An entry with no data for the folder found on disk, named `name` (which ends with a
  // slash), with the folder's attributes, time and (on Unix) mode.
  static int32_t AddFolderEntry(const Operation& op, const std::string& name,
                                const platform::FoundFile& folder, const std::string& comment);

  // ---- AddFileFromMemory ----
  static int32_t AddFromMemory(const Operation& op, const std::string& filename, Date fileDate,
                               int32_t fileAttrib, const std::string& comment);
  // For hosts of the C++ interface (the Python module): AddFileFromMemory with the entry's
  // data given as bytes, exactly, NULs included, instead of through GetData.
  static int32_t AddBytes(const Operation& op, const std::string& filename, Date fileDate,
                          int32_t fileAttrib, const std::string& comment, const char* data,
                          size_t size);

  // ---- Routes ----
  // Writes one entry by the route that the session and `password` choose: opens it, lets
  // `writeData` hand over the data (false: a write failed), closes it and finishes the route.
  // Raises "Write error" when the entry cannot be written (no temporary archive stays
  // behind) and what FinishRoute raises.
  // `rewriteData` hands over the same data once more, without events, when an encrypted
  // entry whose CRC-32 was taken beforehand must be written again (see add_entry.cpp), and
  // when, with the host rule storeWhenLarger, an entry that deflate enlarged is written again
  // stored (an empty entry is, without it).
  static void AddEntry(const Operation& op, const std::string& password, const NewEntry& entry,
                       const std::function<bool(const RouteState&)>& writeData,
                       const std::function<bool(const RouteState&)>& rewriteData = nullptr);
  // Chooses the route and, for all but Direct, gives the session a writer on a new temporary
  // archive. false (nothing changed) when no temporary archive can be made.
  static bool BeginRoute(const Operation& op, const std::string& password, RouteState* state);
  // The writer the entry goes to: the session's for Direct, the temporary writer while the
  // session still holds it; nullptr when an event handler has closed or replaced it.
  static ArchiveWriter* RouteWriter(const Operation& op, const RouteState& state);
  // Brings the finished entry into the archive and reopens the archive for reading. Raises
  // "Write error" when that fails (the archive is left as it was) and "Couldn't open ZIP"
  // when the archive cannot be reopened.
  static void FinishRoute(const Operation& op, RouteState* state);
  // After a failure: closes and removes the temporary archive; a session this route closed
  // reads the archive again.
  static void AbandonRoute(const Operation& op, RouteState* state);

  // ---- Gathering the entries of one add ----
  // While it lives (the outermost one), the entries that Merge would bring into the archive
  // one at a time are gathered and brought in together (see AddBatch): at Finish, before
  // any other route, when the session is about to be read or changed (Settle), and when a
  // file fails. The command line holds one for its whole add.
  class BatchScope {
   public:
    explicit BatchScope(const Operation& op);
    ~BatchScope();  // brings in what is left, raising nothing
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;
    // Brings in what is left. Raises "Write error" when that fails (the archive is then as
    // it was before the gathered entries) or failed earlier where nothing could be raised,
    // and "Couldn't open ZIP" when the archive cannot be read again. Without `reopen` the
    // session is left closed (for a host that closes it next).
    void Finish(bool reopen = true);

   private:
    Operation op_;
    std::unique_ptr<AddBatch> batch_;
  };
  // What the control's methods call first: brings the gathered entries into the archive, so
  // that what the method reads or changes is the archive that adding them one at a time
  // would have left. `sessionChanges` false (the method only reads): not while one of them is
  // being written, which that would cut short.
  static void Settle(const Operation& op, bool sessionChanges);
  // Brings the gathered entries into the archive and opens it for reading again. false when
  // that fails (the archive is left as it was, the session reads it again if it can);
  // `raise`: raises instead, as FinishRoute does; without `reopen` the session stays closed.
  static bool JoinBatch(const Operation& op, bool raise, bool reopen = true);
  // BeginRoute's Merge while a BatchScope gathers: the entry goes into its temporary archive.
  static bool BeginBatchedMerge(const Operation& op, AddBatch& batch, RouteState* state);
  // Whether the batched route's temporary archive is still the one it began in.
  static bool BatchStillThere(const Operation& op, const RouteState& state);

  // ---- For hosts of the C++ interface ----
  static void SetHostRules(const Operation& op, const AddHostRules& rules) {
    op.settings.addHostRules = rules;
  }

  // While it lives, the files listed (in the order they are expected to be added) are
  // prepared ahead on the control's worker threads (see CompressAhead). Does nothing without
  // workers, for fewer than two files, or inside another such scope.
  class AheadScope {
   public:
    AheadScope(const Operation& op, std::vector<PlannedFile> files);
    ~AheadScope();
    AheadScope(const AheadScope&) = delete;
    AheadScope& operator=(const AheadScope&) = delete;

   private:
    Operation op_;
    std::unique_ptr<CompressAhead> ahead_;
  };
  // The control's worker threads for compression (null when Threads is 1).
  static std::shared_ptr<codec::WorkerPool> Workers(const Operation& op);

  // ---- Shared ----
  static void RequireSession(const Operation& op);
  // "Write error", with the system's error number behind it where one is known.
  [[noreturn]] static void RaiseWriteError(int systemError = 0);
};

}  // namespace kolvane
