/*
 * Turns the notices of the platform's rewrite code into messages on standard error.
 * InstallRewriteNotices registers Report as the hook; Report picks the message by the notice, and
 * whatever it printed, returns false once an interrupt was requested. The set of journals already
 * told lasts as long as the process.
 */
#include "cli/rewrite_notices.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "cli/cli_support.h"
#include "cli/interrupt.h"
#include "platform/rewrite_lock.h"

namespace kolvane::cli {

namespace {

// Holds the paths as they were given, not their printable form, so two paths that print alike stay
// distinct.
std::set<std::string>& ForeignJournalsTold() {
  static std::set<std::string> told;
  return told;
}

bool Report(platform::RewriteNotice notice, const std::string& path, long detail) {
  const std::string shown = Printable(path);
  // The meaning of detail depends on the notice: seconds for the waits, an errno value for the
  // refusals, a count for the hard links.
  switch (notice) {
    case platform::RewriteNotice::Waiting:
      std::fprintf(stderr, "kolvane: %s is being rewritten by another process; waiting up to %ld s\n",
                   shown.c_str(), detail);
      break;
    // Prints nothing, but still reaches the return below, so that Ctrl-C can end a wait.
    case platform::RewriteNotice::StillWaiting:
      break;
    case platform::RewriteNotice::GaveUp:
      std::fprintf(stderr, "kolvane: gave up waiting for %s after %ld s\n", shown.c_str(), detail);
      break;
    case platform::RewriteNotice::NoWriteAccess:
      std::fprintf(stderr, "kolvane: cannot rewrite %s: %s\n", shown.c_str(),
                   std::strerror(static_cast<int>(detail)));
      break;
    case platform::RewriteNotice::HardLinked:
      std::fprintf(stderr,
                   "kolvane: %s has %ld hard links; it is not rewritten, since replacing it "
                   "would split them (add -g, --grow, writes it in place and keeps the links)\n",
                   shown.c_str(), detail);
      break;
    case platform::RewriteNotice::LockRefused:
      std::fprintf(stderr, "kolvane: cannot take the lock %s: %s\n", shown.c_str(),
                   std::strerror(static_cast<int>(detail)));
      break;
    case platform::RewriteNotice::ForeignJournal:
      // The recovery step and the rewrite itself both meet it: it is told once.
      if (!ForeignJournalsTold().insert(path).second) break;
      std::fprintf(stderr,
                   "kolvane: warning: a journal that does not belong to this archive was "
                   "ignored: %s\n",
                   shown.c_str());
      break;
  }
  return !InterruptRequested();
}

}  // namespace

void InstallRewriteNotices() { platform::SetRewriteNoticeHook(Report); }

}  // namespace kolvane::cli
