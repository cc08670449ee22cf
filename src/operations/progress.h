// The overall progress of the running top-level AddFile or ExtractFile: the bytes done and
// the total that OverallStatus reports against, and which call owns them. A call is
// top-level when it finds no other running (a handler's nested call shares the counts of the
// call that fired it); the top-level call sets the total once it knows it.
#pragma once

#include <cstdint>

namespace kolvane {

// Whole percent of done / total; 100 when total is 0, INT32_MAX at most (a file that grew
// while it was read).
int32_t ProgressPercent(uint64_t done, uint64_t total);

class Progress {
 public:
  // Marks the call it lives in: top-level when no call was running, and then the owner of
  // the counts, which it ends however it ends, by returning or by raising.
  class Scope {
   public:
    explicit Scope(Progress& progress);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    bool isTopLevel() const { return isTopLevel_; }

   private:
    Progress& progress_;
    bool isTopLevel_;
  };

  // Whether a top-level call is running.
  bool Running() const { return running_; }
  // Whether the running call has set its total (a call that has not leaves it to the first
  // entry it handles).
  bool HasTotal() const { return hasTotal_; }
  uint64_t Total() const { return total_; }
  // Counts from 0 towards `total`.
  void Start(uint64_t total);
  void Add(uint64_t bytes) { done_ += bytes; }
  int32_t OverallPercent() const { return ProgressPercent(done_, total_); }
  // No call running, as after the control's state is reset.
  void Reset() { *this = Progress(); }

 private:
  uint64_t done_ = 0;  // 64 bits, so that large entries never wrap
  uint64_t total_ = 0;
  bool hasTotal_ = false;
  bool running_ = false;
};

}  // namespace kolvane
