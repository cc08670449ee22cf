// The parts of ExtractionFolder that need no system call of their own.
#include "platform/extraction_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/extraction_folder_os.h"
#include "platform/extraction_paths.h"
#include "platform/fault_injection.h"

namespace kolvane::platform {

namespace {

constexpr size_t OutputBufferSize = 65536;

}  // namespace

// Seconds and nanoseconds are passed on unchanged for an exact time; a local time has no fraction,
// so its nanoseconds become 0.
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

// Loops because WriteSome may take fewer bytes than it was offered. On failure the buffered bytes
// are dropped and error_ stays set, which makes later Write calls on this file return false.
bool PlacedFile::Flush() {
  ExtractionFolder& owner = *owner_;
  size_t done = 0;
  while (done < owner.buffered_) {
    if (FaultFires(FaultPoint::Write)) {
      error_ = EIO;
      owner.buffered_ = 0;
      return false;
    }
    const long put = WriteSome(fd_, owner.buffer_.get() + done, owner.buffered_ - done);
    // A count of 0 sets no errno and would repeat the loop without progress, so it is reported as
    // ENOSPC.
    if (put <= 0) {
      error_ = put < 0 ? errno : ENOSPC;
      owner.buffered_ = 0;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  owner.buffered_ = 0;
  return true;
}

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
    // Flushing as soon as the buffer is full keeps room above 0 for the next round. 70000 bytes
    // into an empty buffer write out 65536 and leave 4464 waiting for a later Flush.
    if (owner.buffered_ == OutputBufferSize && !Flush()) return false;
  }
  return true;
}

// ---- ExtractionFolder -----------------------------------------------------------------------

ExtractionFolder::ExtractionFolder() : buffer_(new char[OutputBufferSize]) {}

ExtractionFolder::~ExtractionFolder() { Close(); }

PlaceResult ExtractionFolder::MakeFolders(std::string_view relative) {
  int fd = -1;
  return OpenFolders(relative, true, &fd);
}

PlaceResult ExtractionFolder::OpenLeafFolder(std::string_view relative,
                                             std::string_view* folders,
                                             std::string_view* leaf, int* fd) {
  SplitLast(relative, folders, leaf);
  // A path such as "" or "//" has no last component and gives EINVAL; either refusal comes before
  // OpenFolders can make a folder.
  const int refused = leaf->empty() ? EINVAL : LeafNameError(*leaf);
  if (refused != 0) {
    error_ = refused;
    return PlaceResult::Failed;
  }
  return OpenFolders(*folders, true, fd);
}

void ExtractionFolder::NextTempName(char* name, size_t size) {
  std::snprintf(name, size, ".kolvane-%lu-%u", CurrentProcessId(), nameCounter_++);
}

void ExtractionFolder::Attach(PlacedFile* file, int fd, int folderFd, bool inPlace) {
  file->inPlace_ = inPlace;
  file->owner_ = this;
  file->folderFd_ = folderFd;
  file->fd_ = fd;
  file->error_ = 0;
  // The buffer belongs to the folder, so bytes an earlier file left unflushed are lost here:
  // finish one file before attaching the next.
  buffered_ = 0;
}

// Walks the target as text, with path and depth tracking where it stands. For the link "a/b/l" and
// target "../c/d" it starts at "a/b" (depth 2), steps up to "a", probes "a/c" and accepts;
// "../../../x" meets its third ".." at depth 0 and is refused.
bool ExtractionFolder::LinkStaysInside(std::string_view relative, std::string_view target) {
  if (target.empty() || target.front() == '/' || target.front() == '\\') return false;
  // The folders the link stands in, then the target's steps from there.
  std::string_view folders, leaf;
  SplitLast(relative, &folders, &leaf);
  std::string path;
  size_t depth = 0;
  size_t position = 0;
  for (std::string_view name = NextComponent(folders, &position); !name.empty();
       name = NextComponent(folders, &position), ++depth)
    path.append(path.empty() ? "" : "/").append(name);
  position = 0;
  std::string_view name = NextComponent(target, &position);
  while (!name.empty()) {
    // Reading one component ahead shows whether name is the last one, which is not opened as a
    // folder since it may be a file.
    const std::string_view next = NextComponent(target, &position);
    if (name == "..") {
      if (depth == 0) return false;
      --depth;
      const size_t slash = path.rfind('/');
      path.erase(slash == std::string::npos ? 0 : slash);
    } else if (name != ".") {
      ++depth;
      path.append(path.empty() ? "" : "/").append(name);
      // A folder step that is a link already could lead anywhere; one that does not exist
      // yet is a folder this extraction may make.
      if (!next.empty()) {
        int fd = -1;
        const PlaceResult result = OpenFolders(path, false, &fd);
        if (result == PlaceResult::ThroughLink) return false;
        if (result == PlaceResult::Failed && !LastStepWasMissing()) return false;
      }
    }
    name = next;
  }
  return true;
}

void ExtractionFolder::FinishFolderLater(std::string_view relative,
                                         const PlacedSettings& settings) {
  // The path is copied because the caller's view may be gone by the time Close runs.
  pending_.push_back(PendingFolder{std::string(relative), settings});
}

}  // namespace kolvane::platform
