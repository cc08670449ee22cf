// What the rewrite tests check after an operation: the entries our reader sees, and the
// files left in a folder (no temporary file may remain).
#pragma once

#include <map>
#include <set>
#include <string>

namespace kolvane::testing {

// Every entry's name and data, read and CRC-checked by the archive reader. Entries that fail
// to open or read are given as "<error N>".
std::map<std::string, std::string> ReadEntries(const std::string& archivePath,
                                               const char* password = "");
// Names of the files in `folder`.
std::set<std::string> FilesIn(const std::string& folder);

// Peers' verdicts: true when the tool tests the archive without complaint. A missing tool
// marks the calling test skipped (PeerAvailable) and gives the verdict that lets it go on.
bool UnzipAccepts(const std::string& archivePath);
// unzip -t's exit status (0, with the test marked skipped, when unzip is missing); 1 means
// warnings only, such as bytes in front of the archive that its offsets do not count.
int UnzipStatus(const std::string& archivePath);
bool SevenZipAccepts(const std::string& archivePath);
bool PythonAccepts(const std::string& archivePath);
// Entry names as Python's zipfile lists them, one per line, in directory order.
std::string PythonNames(const std::string& archivePath);

}  // namespace kolvane::testing
