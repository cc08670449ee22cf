// The parts of the rewrite lock that need no system call of their own: the names of the
// files beside the target, the wait for another rewrite, and the order of Acquire's steps.
#include "platform/rewrite_lock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "platform/file_system.h"
#include "platform/rewrite_lock_os.h"

namespace kolvane::platform {

namespace {

std::atomic<RewriteNoticeHook> g_noticeHook{nullptr};
std::atomic<int> g_timeoutSeconds{60};
constexpr auto PollInterval = std::chrono::milliseconds(20);

// The file's name as it appears inside the names of its lock and temporary files; a long
// name is cut and completed by a hash of the whole, so that those names stay within limits.
std::string NameStem(const std::string& target) {
  std::string name = NameOfPath(target);
  constexpr size_t MaxStem = 200;
  if (name.size() <= MaxStem) return name;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  char suffix[20];
  std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
  name.resize(MaxStem);
  return name.append(suffix);
}

// "." + the stem + `ending`, built by appending (GCC 12 warns falsely, -Wrestrict, on a
// literal + std::string).
std::string HiddenName(const std::string& target, const char* ending) {
  std::string name(".");
  return name.append(NameStem(target)).append(ending);
}

std::string LockPathOf(const std::string& target) {
  return BesideTarget(target, HiddenName(target, ".kolvane-lock"));
}

bool StartsWith(const std::string& name, const std::string& prefix) {
  return name.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool Notify(RewriteNotice notice, const std::string& path, long detail) {
  RewriteNoticeHook hook = g_noticeHook.load();
  return hook == nullptr || hook(notice, path, detail);
}

void SetRewriteNoticeHook(RewriteNoticeHook hook) { g_noticeHook = hook; }
void TellRewriteNotice(RewriteNotice notice, const std::string& path, long detail) {
  Notify(notice, path, detail);
}
void SetRewriteLockTimeout(int seconds) { g_timeoutSeconds = seconds < 0 ? 0 : seconds; }

std::string TempPrefix(const std::string& target) { return HiddenName(target, ".kolvane-tmp-"); }
std::string PendingPrefix(const std::string& target) {
  return HiddenName(target, ".kolvane-new-");
}

LeftNames::LeftNames(const std::string& target)
    : temp_(TempPrefix(target)), pending_(PendingPrefix(target)), nested_("." + temp_) {}

LeftName LeftNames::Classify(const std::string& name) const {
  if (name.size() == temp_.size() + TempDigits && StartsWith(name, temp_)) return LeftName::Temp;
  if (name.size() == pending_.size() + TempDigits && StartsWith(name, pending_))
    return LeftName::Pending;
  if (StartsWith(name, nested_)) return LeftName::Nested;
  return LeftName::Other;
}

std::string JournalPathOf(const std::string& target) {
  return BesideTarget(target, HiddenName(target, ".kolvane-journal"));
}

LockOutcome RewriteLock::Acquire(const std::string& path, bool inPlace) {
  Release();
  const std::string lockPath = LockPathOf(path);
  const int timeout = g_timeoutSeconds.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  bool waited = false;
  for (;;) {
    const LockAttempt attempt = TryLockFile(lockPath, path);
    if (attempt.fd >= 0) {
      fd_ = attempt.fd;
      lockPath_ = lockPath;
      break;
    }
    if (!attempt.busy) return attempt.refusal;
    const bool goOn =
        Notify(waited ? RewriteNotice::StillWaiting : RewriteNotice::Waiting, path, timeout);
    waited = true;
    if (!goOn) return LockOutcome::TimedOut;
    if (std::chrono::steady_clock::now() >= deadline) {
      Notify(RewriteNotice::GaveUp, path, timeout);
      return LockOutcome::TimedOut;
    }
    std::this_thread::sleep_for(PollInterval);
  }
  const LockOutcome outcome = CheckReplaceable(path, inPlace);
  if (outcome != LockOutcome::Locked) {
    Release();
    return outcome;
  }
  RemoveLeftTemps(path);
  return LockOutcome::Locked;
}

bool IsArchiveOrItsRewriteFile(const std::string& path, const std::string& archivePath) {
  FolderIdentity file, other;
  if (archivePath.empty() || !GetFileIdentity(path, &file)) return false;
  const std::string target = RewriteTarget(archivePath);
  if (GetFileIdentity(target, &other) && file == other) return true;
  // The lock, journal and temporary files are made and removed while a rewrite runs, so they
  // are known by their names: one of those names in the target's own folder.
  const std::string name = NameOfPath(path);
  const bool rewriteName = name == NameOfPath(LockPathOf(target)) ||
                           name == NameOfPath(JournalPathOf(target)) ||
                           LeftNames(target).Classify(name) != LeftName::Other;
  return rewriteName && GetFileIdentity(BesideTarget(target, name), &other) && file == other;
}

}  // namespace kolvane::platform
