// Turns a stored entry name into a relative path that cannot leave the folder it is joined
// to: roots ("/", "C:", "//server/share") and "." and ".." components are dropped, and
// backslashes count as separators. Used by extraction and by the self-extractor stub.
#pragma once

#include <string>

namespace kolvane {

// "../../etc/passwd" -> "etc/passwd"; "/abs/x" -> "abs/x"; "a/./b/../c" -> "a/b/c" (".."
// components are dropped, not resolved). A trailing "/" is kept (folder entries). The result
// may be empty when nothing safe remains.
std::string MakeSafeEntryPath(const std::string& storedName);

// Where an extracted entry goes below the destination: its safe path, or only the safe last
// component of its name when folders are not kept. Empty when nothing safe remains.
std::string EntryDestinationPath(const std::string& storedName, bool keepFolders);

}  // namespace kolvane
