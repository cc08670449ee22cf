// The self-extractor's run once the destination is the current folder: the archive behind
// the program itself, every entry extracted, the summary shown.
#pragma once

#include <optional>
#include <string>

#include "sfx/display.h"
#include "sfx/extract_all.h"

namespace kolvane::sfx {

// Opens the running program's own file as an archive and extracts all of it into the current
// folder. A program without an archive (or with an empty one) shows the corrupted-file
// message and counts as stopped; an extraction that ran to its end shows the summary with
// the number of entries extracted.
ExtractionOutcome ExtractOwnArchive(std::optional<std::string> password,
                                    const PasswordQuestionFn& askPassword,
                                    const ReplaceQuestionFn& askReplace,
                                    ProgressLine& progress);

}  // namespace kolvane::sfx
