// The extraction loop: for each entry in directory order, make the folders of its (safe)
// path, open its data, write it in 2,048-byte blocks and check its CRC.
#include "sfx/extract_all.h"

#include <cstdio>
#include <vector>

#include "archive/read/archive_reader.h"
#include "archive/safe_entry_path.h"
#include "platform/file_system.h"
#include "sfx/messages.h"

namespace kolvane::sfx {

namespace {

constexpr uint32_t BlockSize = 2048;
constexpr uint32_t LongestName = 0xffff;  // the name length field has 16 bits

enum class EntryResult { Extracted, Failed, StopAll };

struct Extraction {
  ArchiveReader* reader;
  std::optional<std::string> password;
  const PasswordQuestionFn& askPassword;
  ProgressLine& progress;
};

bool EndsWithSeparator(const std::string& name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Maps a failed open of the entry's data to its message; true when it ends the extraction.
bool ReportOpenFailure(ArchiveResult result, const std::string& name) {
  switch (result) {
    case WrongPassword: ShowError(WrongPasswordMessage); return true;
    case NoPassword: ShowError(NoPasswordMessage); return true;
    case HeaderReadError: ShowError(ReadErrorMessage); return true;
    case LocalHeaderError: ShowError(FormatErrorMessage); return true;
    default: ShowError(EntryReadErrorMessage, name); return false;
  }
}

// Writes the open entry's data to `output`. Reports its own failures; true when every byte
// was read and written.
bool CopyEntryData(Extraction& extraction, const EntryInfo& info, const std::string& name,
                   FILE* output) {
  std::vector<char> block(BlockSize);
  uint64_t written = 0;
  for (;;) {
    int32_t count = ReadCurrentEntry(extraction.reader, block.data(), BlockSize);
    if (count == 0) return true;
    if (count < 0) {
      extraction.progress.End(false);
      ShowError(EntryReadErrorMessage, name);
      return false;
    }
    extraction.progress.Update(written, info.uncompressedSize);
    if (std::fwrite(block.data(), 1, static_cast<size_t>(count), output) !=
        static_cast<size_t>(count)) {
      extraction.progress.End(false);
      ShowError(WriteErrorMessage, name);
      return false;
    }
    written += static_cast<uint64_t>(count);
  }
}

EntryResult ExtractEntry(Extraction& extraction, const EntryInfo& info,
                         const std::string& name) {
  std::string path = MakeSafeEntryPath(name);
  bool isFolder = EndsWithSeparator(name);
  platform::MakeFoldersAlong(path);  // "docs/" makes docs, "docs/b.txt" too
  if (isFolder) {
    extraction.progress.Begin(name);
    // The folder itself was made above; an empty safe path is the destination itself.
    bool made = path.empty() || platform::IsFolder(path);
    extraction.progress.End(made);
    if (!made) ShowError(OutputFileMessage, name);
    return made ? EntryResult::Extracted : EntryResult::Failed;
  }
  if (path.empty()) {  // nothing of the name is safe to write
    ShowError(OutputFileMessage, name);
    return EntryResult::Failed;
  }

  // The question comes before the entry's progress line, which it would otherwise split.
  const char* password = nullptr;
  if ((info.flags & FlagEncrypted) != 0) {
    if (!extraction.password) extraction.password = extraction.askPassword(name);
    password = extraction.password ? extraction.password->c_str() : "";
  }
  extraction.progress.Begin(name);
  ArchiveResult opened = OpenCurrentEntry(extraction.reader, password);
  if (opened != Ok) {
    extraction.progress.End(false);
    return ReportOpenFailure(opened, name) ? EntryResult::StopAll : EntryResult::Failed;
  }

  FILE* output = platform::CreateOutputFile(path);
  if (output == nullptr) {
    CloseCurrentEntry(extraction.reader);
    extraction.progress.End(false);
    ShowError(OutputFileMessage, name);
    return EntryResult::Failed;
  }
  bool complete = CopyEntryData(extraction, info, name, output);
  if (std::fclose(output) != 0 && complete) {
    extraction.progress.End(false);
    ShowError(WriteErrorMessage, name);
    complete = false;
  }
  platform::SetAttributes(path, info.externalAttributes);
  ArchiveResult closed = CloseCurrentEntry(extraction.reader);
  if (complete && closed != Ok) {
    extraction.progress.End(false);
    ShowError(CrcErrorMessage, name);
    complete = false;
  }
  extraction.progress.End(complete);
  return complete ? EntryResult::Extracted : EntryResult::Failed;
}

}  // namespace

ExtractionOutcome ExtractAll(ArchiveReader* reader, std::optional<std::string> password,
                             const PasswordQuestionFn& askPassword, ProgressLine& progress) {
  Extraction extraction{reader, std::move(password), askPassword, progress};
  ExtractionOutcome outcome;
  GlobalInfo global;
  if (GetGlobalInfo(reader, &global) != Ok) {
    ShowError(FormatErrorMessage);
    outcome.stopped = true;
    return outcome;
  }
  outcome.entryCount = global.entryCount;
  std::vector<char> name(LongestName + 1);
  for (uint64_t index = 0; index < global.entryCount; ++index) {
    EntryInfo info;
    ArchiveResult step = index == 0 ? GoToFirstEntry(reader) : GoToNextEntry(reader, nullptr);
    if (step == Ok)
      step = GetCurrentEntryInfo(reader, &info, name.data(), LongestName + 1, nullptr, 0,
                                 nullptr, 0);
    if (step != Ok) {
      ShowError(FormatErrorMessage);
      outcome.stopped = true;
      return outcome;
    }
    // The name ends at its first NUL byte, as C string functions would read it.
    std::string entryName(name.data(), info.nameLength < LongestName ? info.nameLength
                                                                     : LongestName);
    entryName.resize(entryName.find('\0') == std::string::npos ? entryName.size()
                                                                : entryName.find('\0'));
    EntryResult result = ExtractEntry(extraction, info, entryName);
    if (result == EntryResult::StopAll) {
      outcome.stopped = true;
      return outcome;
    }
    if (result == EntryResult::Extracted) ++outcome.extracted;
  }
  return outcome;
}

}  // namespace kolvane::sfx
