// Writing extracted entries below a destination folder without ever following a symbolic
// link. Every path is opened one folder at a time, relative to the folder before it, refusing
// links; a file's data goes to a private temporary name in its folder and takes its final
// name (replacing a file or a link that stood there, never writing through it) only when it
// is complete. The folders of the last path stay open (the outermost ones and the innermost,
// so that depth costs reopening, never descriptors), so that the next entry in the same
// folder makes and opens nothing again.
//
// Links are made last, after every file: a link judged alone can stay inside and still be
// turned outside by the links made after it ("b -> a/../x", then "a -> ."). Each link is
// queued as its entry comes, and MakeLinks judges every queued target against the files and
// folders then on disk and every other link that will be made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/file_system.h"

namespace kolvane::platform {

enum class PlaceResult {
  Ok,
  ThroughLink,  // a folder on the path is a symbolic link: nothing was made there
  Failed,       // the system refused; ErrorNumber() tells why
};

// A queued link that MakeLinks did not make.
struct LinkFailure {
  size_t tag;       // as given to QueueLink
  bool escapes;     // its target leads outside the destination (else `result` tells)
  PlaceResult result;
  int error;        // the error number when Failed
};

// A time to give an extracted file or folder: exact UTC when the archive holds one,
// otherwise a local time as the DOS fields give it.
struct PlacedTime {
  bool exact = false;
  int64_t utcSeconds = 0;    // since 1970-01-01 UTC, when exact
  uint32_t nanoseconds = 0;  // when exact
  CalendarTime local;        // when not exact
};

// What a finished file or folder gets. Unix permissions (only the 0777 bits are ever
// applied) win over the Windows attribute word when both are set.
struct PlacedSettings {
  bool hasPermissions = false;
  uint32_t permissions = 0;
  bool hasAttributes = false;
  uint32_t attributes = 0;  // SetAttributes's rule
  bool hasTime = false;
  PlacedTime time;
};

// What stands at a name below the destination, never followed.
struct Standing {
  enum Kind { Nothing, Folder, Link, File } kind = Nothing;
  uint64_t size = 0;       // of a file
  std::string linkTarget;  // of a link
};

class ExtractionFolder;

// A file that ExtractionFolder::PrepareDetached placed, to be made whole by WriteDetached on
// any thread: its folder (through a descriptor of its own), its temporary and final names.
class DetachedFile {
 public:
  // A folder's own descriptor, shared by the detached files placed in it.
  struct Folder {
    Folder() = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();
    int fd = -1;
  };

 private:
  friend class ExtractionFolder;
  friend int WriteDetached(const DetachedFile& file, const char* bytes, size_t length,
                           bool* created);
  std::shared_ptr<const Folder> folder_;
  PlacedSettings settings_;  // its time as UTC, worked out on the thread that placed it
  char tempName_[32] = {};
  std::string finalName_;
};

// Makes the prepared file as NewFile, PlacedFile::Write and Finish would: refuses a folder at
// its final name (EISDIR), creates it under its temporary name, writes all `length` bytes,
// gives it its settings and renames it to its final name. 0, or the error number of the first
// failure, nothing then left at either name; *created tells whether the temporary file was
// made (the failure came while writing or finishing it). Safe on any thread, each file on one.
int WriteDetached(const DetachedFile& file, const char* bytes, size_t length, bool* created);

// A file being extracted, under its temporary name until Finish (or, opened by OpenHostFile,
// at the path a host chose).
class PlacedFile {
 public:
  PlacedFile() = default;
  PlacedFile(const PlacedFile&) = delete;
  PlacedFile& operator=(const PlacedFile&) = delete;
  ~PlacedFile();  // discards a file not finished

  bool IsOpen() const { return fd_ >= 0; }
  // Writes all of `length` bytes (through the folder's buffer). false on a write failure
  // (a write point of the fault seam), with the error number kept.
  bool Write(const void* bytes, size_t length);
  // Writes what is buffered, gives the file its settings (on the open file), closes it and
  // renames it to its final name, replacing a file or link there. false when any of that
  // failed: the file is then removed and nothing has taken the final name.
  bool Finish(const PlacedSettings& settings);
  // Closes the file and removes it; the final name is untouched. A host's path is removed
  // only when it is a regular file (a device such as /dev/null stays).
  void Discard();
  int ErrorNumber() const { return error_; }

 private:
  friend class ExtractionFolder;
  bool Flush();

  ExtractionFolder* owner_ = nullptr;
  int folderFd_ = -1;  // borrowed from the owner's open folders
  int fd_ = -1;
  char tempName_[32] = {};
  std::string finalName_;
  std::string folderPath_;  // where the temporary name lives, on systems without openat
  bool inPlace_ = false;  // opened at a host's path: no temporary name
  bool regular_ = false;
  int error_ = 0;
};

class ExtractionFolder {
 public:
  ExtractionFolder();
  ExtractionFolder(const ExtractionFolder&) = delete;
  ExtractionFolder& operator=(const ExtractionFolder&) = delete;
  ~ExtractionFolder();  // Close()

  // Opens the destination (a link in `folder` itself is followed: the caller chose it; ""
  // is the current folder). Opening the folder already open keeps what is known about it.
  // false, with ErrorNumber(), when it is not a folder that can be opened.
  bool Open(const std::string& folder);
  const std::string& Root() const { return root_; }

  // Makes every folder of `relative` ("a/b" and "a/b/" make a and a/b) below the
  // destination that does not exist yet. A component that is a link gives ThroughLink.
  PlaceResult MakeFolders(std::string_view relative);
  // Creates the file `relative` below the destination (its folders made as needed) under a
  // temporary name beside its final name. A folder at the final name gives Failed (EISDIR).
  PlaceResult NewFile(std::string_view relative, PlacedFile* file);
  // NewFile's steps that look at the path (folders made, links refused, the leaf's name
  // checked) without creating the file, which WriteDetached then makes, with `settings`, on
  // any thread (a local time is turned into UTC here: the time zone is read on one thread).
  // Failed also where this system cannot detach a file, or the time cannot be converted:
  // NewFile and Finish, called then, tell what they give.
  PlaceResult PrepareDetached(std::string_view relative, const PlacedSettings& settings,
                              DetachedFile* file);
  // Opens the path a host chose for an entry as it stands (links in it followed: the host
  // named it), creating or truncating it, without a temporary name.
  PlaceResult OpenHostFile(const std::string& path, PlacedFile* file);
  // Creates the symbolic link `relative` holding `target` at once, replacing a file or link
  // there.
  PlaceResult CreateLink(std::string_view relative, const std::string& target);
  // Whether a link at `relative` holding `target` would point inside the destination as
  // things stand: the target is relative, and resolved step by step from the link's folder
  // (through the links queued so far as they point) it never climbs above the destination
  // nor passes a symbolic link that this extraction did not queue.
  bool LinkStaysInside(std::string_view relative, std::string_view target);
  // Queues the link `relative` -> `target` for MakeLinks; `tag` names it in the failures.
  // Ok, or at once what making it would give: ThroughLink below a queued link, Failed (with
  // EISDIR) where a folder is or will be. A link queued at the name of an earlier one
  // replaces it, as a file made at a queued link's name does.
  PlaceResult QueueLink(std::string_view relative, std::string target, size_t tag);
  bool HasQueuedLinks() const { return !queued_.empty(); }
  // Makes the queued links, in their order, and empties the queue. With `checkInside`, only
  // those that, together with every other link made, stay inside the destination (see
  // LinkStaysInside); the others are refused. Gives the links not made.
  std::vector<LinkFailure> MakeLinks(bool checkInside);
  // What stands at `relative` (Nothing also where a folder on the way is missing or a link).
  Standing WhatStandsAt(std::string_view relative);
  // Hands the bytes of the regular file at `relative` (never reached through a link) to
  // `sink` block by block; false when it cannot be read whole or `sink` returns false.
  bool ReadFileAt(std::string_view relative,
                  const std::function<bool(const char*, size_t)>& sink);
  // Gives the folder `relative` its settings when Close runs: a folder's time would be
  // changed by every file made in it later, and a folder without write permission would
  // keep them out.
  void FinishFolderLater(std::string_view relative, const PlacedSettings& settings);

  // Whether this extraction created the folder `relative` (as the folders of a path are made
  // on the way to it): nothing stood in it then, so what it holds now the extraction put
  // there (or another process did since). Never for the destination itself.
  bool MadeFolder(std::string_view relative) const;

  // Applies the settings kept by FinishFolderLater (folders reached without following any
  // link) and closes every folder.
  void Close();
  int ErrorNumber() const { return error_; }
  // Whether the last failure met something other than a folder where a folder had to be.
  bool FileWasInTheWay() const;

 private:
  friend class PlacedFile;
  struct OpenFolder {
    std::string name;
    int fd = -1;
  };
  struct PendingFolder {
    std::string relative;
    PlacedSettings settings;
  };
  struct QueuedLink {
    std::string relative;  // without a trailing slash
    std::string target;
    size_t tag = 0;
    bool live = true;  // false once replaced by a later file or link, or refused
    bool made = false;
  };
  // ThroughLink when a folder of `relative` (or `relative` itself, with `whole`) is the name
  // of a queued link: what is made there would otherwise go through the link once made.
  PlaceResult BelowQueuedLink(std::string_view relative, bool whole);
  // A file made at `relative` replaces a link queued there.
  void ForgetQueuedLink(std::string_view relative);
  // The link queued at `path`, or nullptr.
  const QueuedLink* LiveLinkAt(const std::string& path) const;
  // Follows `target` from the folder `at` (its components below the destination): true when
  // it stays inside, *at then being where it leads. `hops` counts the links followed.
  bool Resolve(std::vector<std::string>* at, std::string_view target, int* hops);
  // Removes the link that MakeLinks made at `relative` (a link is removed, nothing else).
  void RemoveLink(std::string_view relative);
  // Opens (making it where missing) each folder of `folders`, reusing those of the last
  // path; *fd is the innermost (the root for an empty path).
  PlaceResult OpenFolders(std::string_view folders, bool make, int* fd);
  void CloseFoldersFrom(size_t depth);
  // Whether the last failed OpenFolders met a component that does not exist.
  bool LastStepWasMissing() const;
  // Splits `relative` into its folders and last component, refuses a component that cannot
  // name a file or link, and opens (making them where missing) the folders: *fd for them.
  PlaceResult OpenLeafFolder(std::string_view relative, std::string_view* folders,
                             std::string_view* leaf, int* fd);
  // The next temporary name to try in a folder (a hidden name of this process).
  void NextTempName(char* name, size_t size);
  // Makes `file` the open file `fd` (in the folder `folderFd`, or at a host's path when
  // `inPlace`), with an empty output buffer.
  void Attach(PlacedFile* file, int fd, int folderFd, bool inPlace);
  int StepInto(int parent, std::string_view name, bool make, PlaceResult* result);

  std::string root_;
  int rootFd_ = -1;
  std::vector<OpenFolder> chain_;  // the folders of the last path, outermost first
  size_t depth_ = 0;               // how many of chain_ are open
  std::vector<PendingFolder> pending_;
  std::unordered_set<std::string> madeFolders_;  // below the root, without a trailing slash
  bool stepMade_ = false;                        // the last StepInto created its folder
  // The descriptor that the detached files placed in the folder `detachedPath_` share.
  std::shared_ptr<const DetachedFile::Folder> detachedFolder_;
  std::string detachedPath_;
  std::vector<QueuedLink> queued_;
  std::unordered_map<std::string, size_t> queuedAt_;   // relative -> index in queued_
  std::unordered_set<std::string> queuedFolders_;     // the folders queued links stand in
  std::unique_ptr<char[]> buffer_;  // the output buffer every file of this extraction shares
  size_t buffered_ = 0;
  int error_ = 0;
  uint32_t nameCounter_ = 0;
};

}  // namespace kolvane::platform
