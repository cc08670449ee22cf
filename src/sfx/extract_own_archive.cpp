/*
 * Opens the running program as an archive, lets ExtractAll unpack it through the caller's
 * callbacks, and closes the reader before showing a message, so that the archive is not held open
 * while a message box waits.
 */
#include "sfx/extract_own_archive.h"

#include <cstdio>

#include "archive/read/archive_reader.h"
#include "platform/own_program.h"
#include "platform/platform.h"
#include "sfx/message_text.h"
#include "sfx/messages.h"

namespace kolvane::sfx {

ExtractionOutcome ExtractOwnArchive(std::optional<std::string> password,
                                    const PasswordQuestionFn& askPassword,
                                    const ReplaceQuestionFn& askReplace,
                                    ProgressLine& progress) {
  FILE* ownFile = platform::OpenOwnProgram();
  ArchiveReader* reader = ownFile != nullptr ? ArchiveReader::OpenStream(ownFile) : nullptr;
  if (reader == nullptr || reader->globalInfo.entryCount == 0) {
    if (reader != nullptr) ArchiveReader::Close(reader);
    ShowError(CorruptedProgramMessage);
    ExtractionOutcome outcome;
    outcome.stopped = true;
    return outcome;
  }
  ExtractionOutcome outcome = ExtractAll(reader, std::move(password), askPassword, askReplace, progress);
  if (password) platform::WipeSecret(*password);  // what the move may have left behind
  ArchiveReader::Close(reader);
  // WithCount fills in the number first, because ShowMessage takes only a string as its argument:
  // 3 extracted entries become "3 files extracted!", which then passes through "%s".
  if (!outcome.stopped) ShowMessage("%s", WithCount(SummaryMessage, outcome.extracted));
  if (!outcome.stopped && outcome.kept > 0)
    ShowMessage("%s", WithCount(KeptSummaryMessage, outcome.kept));
  return outcome;
}

}  // namespace kolvane::sfx
