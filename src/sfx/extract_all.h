// Extracts every entry of the archive behind the self-extractor into the current folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sfx/display.h"

namespace kolvane {
struct ArchiveReader;
}

namespace kolvane::sfx {

// Gives the password for the encrypted entry named; nullopt when the user cancels.
using PasswordQuestionFn = std::function<std::optional<std::string>(const std::string& entry)>;

// What becomes of a file that stands where an entry goes and differs from it.
enum class ReplaceChoice { Replace, Keep, Rename };
// Asked for the entry named; with Rename, *newName is where it goes instead (a bare name in
// the same folder, a path below the destination).
using ReplaceQuestionFn =
    std::function<ReplaceChoice(const std::string& entry, std::string* newName)>;

struct ExtractionOutcome {
  uint64_t entryCount = 0;
  uint64_t extracted = 0;  // entries written completely, folders included
  uint64_t kept = 0;       // entries not written: a different file there was kept
  bool stopped = false;    // a password or header failure ended the extraction early
  bool AllExtracted() const { return !stopped && extracted + kept == entryCount; }
};

// `password` holds the password known in advance (if any); the question is asked at the
// first encrypted entry when none is held, and its answer kept for the later ones. A file
// that is there already and holds the entry's data counts as extracted; one that differs is
// replaced only as `askReplace` decides.
ExtractionOutcome ExtractAll(ArchiveReader* reader, std::optional<std::string> password,
                             const PasswordQuestionFn& askPassword,
                             const ReplaceQuestionFn& askReplace, ProgressLine& progress);

}  // namespace kolvane::sfx
