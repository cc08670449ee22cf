// Writing extracted entries below a destination folder without ever following a symbolic
// link. Every path is opened one folder at a time, relative to the folder before it, refusing
// links; a file's data goes to a private temporary name in its folder and takes its final
// name (replacing a file or a link that stood there, never writing through it) only when it
// is complete. The folders of the last path stay open, so that the next entry in the same
// folder makes and opens nothing again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kolvane::platform {

enum class PlaceResult {
  Ok,
  ThroughLink,  // a folder on the path is a symbolic link: nothing was made there
  Failed,       // the system refused; ErrorNumber() tells why
};

// A time to give an extracted file or folder: exact UTC when the archive holds one,
// otherwise a local time as the DOS fields give it.
struct PlacedTime {
  bool exact = false;
  int64_t utcSeconds = 0;    // since 1970-01-01 UTC, when exact
  uint32_t nanoseconds = 0;  // when exact
  LocalTime local;           // when not exact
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

class ExtractionFolder;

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
  // Opens the path a host chose for an entry as it stands (links in it followed: the host
  // named it), creating or truncating it, without a temporary name.
  PlaceResult OpenHostFile(const std::string& path, PlacedFile* file);
  // Creates the symbolic link `relative` holding `target`, replacing a file or link there.
  PlaceResult CreateLink(std::string_view relative, const std::string& target);
  // Whether a link at `relative` holding `target` would point inside the destination: the
  // target is relative, its ".." steps never climb above the destination, and none of the
  // folders it passes through is a symbolic link already.
  bool LinkStaysInside(std::string_view relative, std::string_view target);
  // Gives the folder `relative` its settings when Close runs: a folder's time would be
  // changed by every file made in it later, and a folder without write permission would
  // keep them out.
  void FinishFolderLater(std::string_view relative, const PlacedSettings& settings);

  // Applies the settings kept by FinishFolderLater (folders reached without following any
  // link) and closes every folder.
  void Close();
  int ErrorNumber() const { return error_; }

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
  std::unique_ptr<char[]> buffer_;  // the output buffer every file of this extraction shares
  size_t buffered_ = 0;
  int error_ = 0;
  uint32_t nameCounter_ = 0;
};

}  // namespace kolvane::platform
