// What the command line says when a rewrite of an archive must wait for another one, or is
// refused before it starts.
#pragma once

namespace kolvane::cli {

// Reports on standard error from then on; Ctrl-C stops a wait.
void InstallRewriteNotices();

}  // namespace kolvane::cli
