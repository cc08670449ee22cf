// The parts of ExtractionFolder that need no system call of their own.
#include "platform/extraction_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/base_path.h"

#include "platform/extraction_folder_os.h"
#include "platform/extraction_paths.h"
#include "platform/fault_injection.h"

namespace kolvane::platform {

namespace {

// Size of the one output buffer that every file of an ExtractionFolder shares; Write flushes at
// exactly this fill, so the allocation and the test must use the same value.
constexpr size_t OutputBufferSize = 65536;

}  // namespace

// An exact time passes through unchanged and cannot fail; a local one has no fraction, so its
// nanoseconds are 0 and the result is that of the conversion.
bool UtcOf(const PlacedTime& time, int64_t* seconds, uint32_t* nanoseconds) {
  if (time.exact) {
    *seconds = time.utcSeconds;
    *nanoseconds = time.nanoseconds;
    return true;
  }
  *nanoseconds = 0;
  return LocalTimeToUtc(time.local, seconds);
}

// ---- PlacedFile -----------------------------------------------------------------------------

PlacedFile::~PlacedFile() { Discard(); }

// Drains the owner's buffer, looping because one system write may take only part of it. Every exit
// leaves the buffer empty, so bytes of a failed file cannot reach the next one; the error kept in
// error_ makes later calls to Write fail at once.
bool PlacedFile::Flush() {
  ExtractionFolder& owner = *owner_;
  size_t done = 0;
  while (done < owner.buffered_) {
    if (FaultFires(FaultPoint::Write)) {
      error_ = EIO;
      owner.buffered_ = 0;
      return false;
    }
    int error = 0;
    const long put = WriteSome(fd_, owner.buffer_.get() + done, owner.buffered_ - done, &error);
    // A write that takes nothing yet reports no error counts as a full disk; going on would loop
    // forever.
    if (put <= 0) {
      error_ = put < 0 ? error : DiskFullError();
      owner.buffered_ = 0;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  owner.buffered_ = 0;
  return true;
}

// True means accepted, not yet on disk: a partly filled buffer waits for a later flush. With 65000
// bytes buffered, a write of 1000 copies 536, flushes the full 65536 and leaves 464 buffered.
bool PlacedFile::Write(const void* bytes, size_t length) {
  if (fd_ < 0 || error_ != 0) return false;
  ExtractionFolder& owner = *owner_;
  const char* input = static_cast<const char*>(bytes);
  while (length > 0) {
    const size_t room = OutputBufferSize - owner.buffered_;
    const size_t count = length < room ? length : room;
    std::memcpy(owner.buffer_.get() + owner.buffered_, input, count);
    owner.buffered_ += count;
    input += count;
    length -= count;
    if (owner.buffered_ == OutputBufferSize && !Flush()) return false;
  }
  return true;
}

// ---- ExtractionFolder -----------------------------------------------------------------------

ExtractionFolder::ExtractionFolder() : buffer_(new char[OutputBufferSize]) {}

ExtractionFolder::~ExtractionFolder() { Close(); }

PlaceResult ExtractionFolder::MakeFolders(std::string_view relative) {
  const PlaceResult below = BelowQueuedLink(relative, true);
  if (below != PlaceResult::Ok) return below;
  int fd = -1;
  return OpenFolders(relative, true, &fd);
}

bool ExtractionFolder::MadeFolder(std::string_view relative) const {
  while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
  return !relative.empty() && madeFolders_.count(std::string(relative)) != 0;
}

PlaceResult ExtractionFolder::OpenLeafFolder(std::string_view relative,
                                             std::string_view* folders,
                                             std::string_view* leaf, int* fd) {
  SplitLast(relative, folders, leaf);
  const int refused = leaf->empty() ? InvalidNameError() : LeafNameError(*leaf);
  if (refused != 0) {
    error_ = refused;
    return PlaceResult::Failed;
  }
  // The leaf is left out of this test: a queued link may hold that very name, and a new file there
  // replaces it instead of passing through it.
  const PlaceResult below = BelowQueuedLink(*folders, true);
  if (below != PlaceResult::Ok) return below;
  return OpenFolders(*folders, true, fd);
}

// The counter moves on with each call, so a retry gets a new name. A ten-digit process id and
// counter give 9 + 10 + 1 + 10 = 30 characters, which fits the 32 bytes of tempName_ with its
// terminator.
void ExtractionFolder::NextTempName(char* name, size_t size) {
  std::snprintf(name, size, ".kolvane-%lu-%u", CurrentProcessId(), nameCounter_++);
}

// Resets the shared buffer, so anything another file still had in it is lost: only one attached
// file can be written at a time.
void ExtractionFolder::Attach(PlacedFile* file, int fd, int folderFd, bool inPlace) {
  file->inPlace_ = inPlace;
  file->owner_ = this;
  file->folderFd_ = folderFd;
  file->fd_ = fd;
  file->error_ = 0;
  buffered_ = 0;
}

// ---- Links -----------------------------------------------------------------------------

namespace {

// Links followed in one resolution before it is taken as a loop (Linux's own limit).
constexpr int MostLinksFollowed = 40;

// Gives "a/b" for a and b, the form in which queuedAt_ is keyed, and an empty path for the
// destination itself.
std::string JoinComponents(const std::vector<std::string>& components) {
  std::string path;
  for (const std::string& component : components)
    path.append(path.empty() ? "" : "/").append(component);
  return path;
}

std::vector<std::string> FolderComponents(std::string_view relative) {
  std::string_view folders, leaf;
  SplitLast(relative, &folders, &leaf);
  std::vector<std::string> components;
  size_t position = 0;
  for (std::string_view name = NextComponent(folders, &position); !name.empty();
       name = NextComponent(folders, &position))
    components.emplace_back(name);
  return components;
}

std::string WithoutTrailingSlashes(std::string_view relative) {
  while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
  return std::string(relative);
}

}  // namespace

// The pointer goes into the queued_ vector, so it must not be kept across a QueueLink, which may
// move the elements.
const ExtractionFolder::QueuedLink* ExtractionFolder::LiveLinkAt(const std::string& path) const {
  const auto found = queuedAt_.find(path);
  if (found == queuedAt_.end() || !queued_[found->second].live) return nullptr;
  return &queued_[found->second];
}

// Walks the target one component at a time, changing *at as it goes; after false, *at is left
// wherever the walk stopped. With "a -> ." queued, "a/../x" from the destination goes into a,
// which leads back to the destination, and the ".." then finds *at empty and fails.
bool ExtractionFolder::Resolve(std::vector<std::string>* at, std::string_view target,
                               int* hops) {
  if (target.empty() || target.front() == '/' || target.front() == '\\' ||
      BeginsWithDrive(target))
    return false;
  // Below a name that does not exist, or is a file, nothing exists on disk yet: the steps
  // there are taken as written (a folder made there later has its ".." where they put it).
  size_t nothingBelow = SIZE_MAX;
  size_t position = 0;
  for (std::string_view name = NextComponent(target, &position); !name.empty();
       name = NextComponent(target, &position)) {
    if (name == ".") continue;
    if (name == "..") {
      if (at->empty()) return false;
      at->pop_back();
      // Having climbed above the missing name, the walk is among existing folders again and must
      // ask the disk: in "gone/../x", gone sets the mark to 1, ".." brings the depth to 0, and x
      // is looked up.
      if (at->size() < nothingBelow) nothingBelow = SIZE_MAX;
      continue;
    }
    at->emplace_back(name);
    const std::string path = JoinComponents(*at);
    if (const QueuedLink* link = LiveLinkAt(path)) {
      // A link this extraction makes leads where its own target does, from its folder.
      if (++*hops > MostLinksFollowed) return false;
      const std::string linkTarget = link->target;
      // The target counts from the folder holding the link, so the link's own name goes first. The
      // shared hop count is what ends a loop such as "a -> b", "b -> a".
      at->pop_back();
      if (!Resolve(at, linkTarget, hops)) return false;
      nothingBelow = SIZE_MAX;
      continue;
    }
    if (at->size() > nothingBelow) continue;
    int fd = -1;
    // Opens without making, so judging a target creates no folders.
    const PlaceResult step = OpenFolders(path, false, &fd);
    // Any other link could lead anywhere, now or once it is changed.
    if (step == PlaceResult::ThroughLink) return false;
    if (step == PlaceResult::Failed) nothingBelow = at->size();
  }
  return true;
}

bool ExtractionFolder::LinkStaysInside(std::string_view relative, std::string_view target) {
  std::vector<std::string> at = FolderComponents(relative);
  int hops = 0;
  return Resolve(&at, target, &hops);
}

// Tests each prefix in turn: for "a/b/f" without `whole`, "a" and then "a/b".
PlaceResult ExtractionFolder::BelowQueuedLink(std::string_view relative, bool whole) {
  if (queued_.empty()) return PlaceResult::Ok;
  std::string_view folders = relative, leaf;
  if (!whole) SplitLast(relative, &folders, &leaf);
  std::string path;
  size_t position = 0;
  for (std::string_view name = NextComponent(folders, &position); !name.empty();
       name = NextComponent(folders, &position)) {
    path.append(path.empty() ? "" : "/").append(name);
    if (LiveLinkAt(path) != nullptr) {
      error_ = ELOOP;
      return PlaceResult::ThroughLink;
    }
  }
  return PlaceResult::Ok;
}

void ExtractionFolder::ForgetQueuedLink(std::string_view relative) {
  if (queued_.empty()) return;
  const auto found = queuedAt_.find(WithoutTrailingSlashes(relative));
  // Marked dead, not erased: erasing would shift the indices that queuedAt_ holds.
  if (found != queuedAt_.end()) queued_[found->second].live = false;
}

PlaceResult ExtractionFolder::QueueLink(std::string_view relative, std::string target,
                                        size_t tag) {
  std::string name = WithoutTrailingSlashes(relative);
  std::string_view folders, leaf;
  SplitLast(name, &folders, &leaf);
  const int refused = leaf.empty() ? InvalidNameError() : LeafNameError(leaf);
  if (refused != 0) {
    error_ = refused;
    return PlaceResult::Failed;
  }
  const PlaceResult below = BelowQueuedLink(name, false);
  if (below != PlaceResult::Ok) return below;
  int fd = -1;
  // All refusals come before the first change to the queue, so a refused link leaves it as it was.
  if (queuedFolders_.count(name) != 0 || OpenFolders(name, false, &fd) == PlaceResult::Ok) {
    error_ = FolderInTheWayError();  // a folder there now, or made there for a queued link
    return PlaceResult::Failed;
  }
  // The index stored is the one push_back below will fill. If "l" stood at 0 and three links are
  // queued, entry 0 goes dead and "l" now maps to 3.
  const auto [slot, added] = queuedAt_.try_emplace(name, queued_.size());
  if (!added) queued_[slot->second].live = false;  // replaced, as by a later file
  slot->second = queued_.size();
  std::string path;
  size_t position = 0;
  // For "a/b/l" this records "a" and "a/b", so a later link named "a" is refused. It must run
  // before name is moved from, since folders is a view into it.
  for (std::string_view part = NextComponent(folders, &position); !part.empty();
       part = NextComponent(folders, &position))
    queuedFolders_.insert(path.append(path.empty() ? "" : "/").append(part));
  queued_.push_back(QueuedLink{std::move(name), std::move(target), tag, true, false});
  return PlaceResult::Ok;
}

// Judges all live links first, then makes them in queue order. A link replaced while queued is
// skipped without a failure; a refused or failed one goes dead and so is reported once.
std::vector<LinkFailure> ExtractionFolder::MakeLinks(bool checkInside) {
  std::vector<LinkFailure> failures;
  // Refusing a link changes where the others lead (one that went through it now meets the
  // name as written): the check is repeated until it refuses no more.
  auto refuseEscaping = [&] {
    // Ends because every repeated pass has turned at least one live link dead; without checkInside
    // it does not run at all.
    for (bool changed = checkInside; changed;) {
      changed = false;
      for (QueuedLink& link : queued_) {
        if (!link.live) continue;
        std::vector<std::string> at = FolderComponents(link.relative);
        int hops = 0;
        if (Resolve(&at, link.target, &hops)) continue;
        link.live = false;
        changed = true;
        if (link.made) RemoveLink(link.relative);
        failures.push_back(LinkFailure{link.tag, true, PlaceResult::Failed, 0});
      }
    }
  };
  refuseEscaping();
  bool anyMade = false;
  for (QueuedLink& link : queued_) {
    if (!link.live) continue;
    const PlaceResult made = CreateLink(link.relative, link.target);
    if (made == PlaceResult::Ok) {
      link.made = anyMade = true;
      continue;
    }
    link.live = false;
    // error_ is copied before any new judging, which opens folders and may overwrite it.
    failures.push_back(LinkFailure{link.tag, false, made, error_});
    // The others were judged with this one in place; those made already are judged again.
    if (anyMade) refuseEscaping();
  }
  // The three are cleared together, as the map's indices mean nothing without the vector.
  queued_.clear();
  queuedAt_.clear();
  queuedFolders_.clear();
  return failures;
}

bool ExtractionFolder::FileWasInTheWay() const { return IsFileInTheWayError(error_); }

// Keeps its own copy of the path, since the caller's view need not last until Close.
void ExtractionFolder::FinishFolderLater(std::string_view relative,
                                         const PlacedSettings& settings) {
  pending_.push_back(PendingFolder{std::string(relative), settings});
}

}  // namespace kolvane::platform
