// A test's view of which folders a program lists: counts, through inotify, how often each
// watched folder is opened itself (by any process).
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kolvane::testing {

// Counts how often each watched folder is opened for listing, through inotify.
class FolderOpenCounter {
 public:
  explicit FolderOpenCounter(const std::vector<std::filesystem::path>& folders)
      : fd_(inotify_init1(IN_NONBLOCK)) {
    for (const std::filesystem::path& folder : folders) {
      const int watch = inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ONLYDIR);
      if (watch >= 0) names_[watch] = folder.filename().string();
    }
  }
  ~FolderOpenCounter() {
    if (fd_ >= 0) close(fd_);
  }
  FolderOpenCounter(const FolderOpenCounter&) = delete;
  FolderOpenCounter& operator=(const FolderOpenCounter&) = delete;
  bool Watching(size_t folders) const { return fd_ >= 0 && names_.size() == folders; }

  // Folder name -> times it was opened itself since the last call.
  std::map<std::string, int> Take() {
    std::map<std::string, int> opens;
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t got;
    while ((got = read(fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // The folder's own opening has no name; opening something inside it names it.
        if ((event->mask & IN_OPEN) && (event->mask & IN_ISDIR) && event->len == 0)
          ++opens[names_[event->wd]];
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opens;
  }

 private:
  int fd_;
  std::map<int, std::string> names_;
};

}  // namespace kolvane::testing
