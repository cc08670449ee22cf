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

struct ExtractionOutcome {
  uint64_t entryCount = 0;
  uint64_t extracted = 0;  // entries written completely, folders included
  bool stopped = false;    // a password or header failure ended the extraction early
  bool AllExtracted() const { return !stopped && extracted == entryCount; }
};

// `password` holds the password known in advance (if any); the question is asked at the
// first encrypted entry when none is held, and its answer kept for the later ones.
ExtractionOutcome ExtractAll(ArchiveReader* reader, std::optional<std::string> password,
                             const PasswordQuestionFn& askPassword, ProgressLine& progress);

}  // namespace kolvane::sfx
