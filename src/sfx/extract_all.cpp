// The extraction loop: for each entry in directory order, make the folders of its (safe)
// path without following any link, open its data, write it in 2,048-byte blocks under a
// temporary name, give it its name, permissions and time, and check its CRC. Links are made
// after every file, judged together (see platform/extraction_folder.h).
#include "sfx/extract_all.h"

#include <cstdio>
#include <vector>

#include "archive/codec/crc32.h"
#include "archive/entry_timestamps.h"
#include "archive/method_support.h"
#include "archive/read/archive_reader.h"
#include "archive/read/current_entry_text.h"
#include "archive/safe_entry_path.h"
#include "archive/unix_mode.h"
#include "platform/extraction_folder.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "sfx/messages.h"

namespace kolvane::sfx {

namespace {

constexpr uint32_t BlockSize = 2048;
constexpr size_t LongestLinkTarget = 4096;

enum class EntryResult { Extracted, Kept, Failed, StopAll };

struct Extraction {
  ArchiveReader* reader;
  std::optional<std::string> password;
  const PasswordQuestionFn& askPassword;
  const ReplaceQuestionFn& askReplace;
  ProgressLine& progress;
  platform::ExtractionFolder folder;  // the current folder, walked without following links
  std::vector<unsigned char> extra;   // the current entry's extra field
  std::vector<std::string> linkNames;  // the queued links' entry names, by tag

  ~Extraction() {
    if (password) platform::WipeSecret(*password);
  }
};

bool EndsWithSeparator(const std::string& name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Maps a failed open of the entry's data to its message; true when it ends the extraction.
bool ReportOpenFailure(ArchiveResult result, const std::string& name, uint32_t method) {
  switch (result) {
    case WrongPassword: ShowError(WrongPasswordMessage); return true;
    case NoPassword: ShowError(NoPasswordMessage); return true;
    case HeaderReadError: ShowError(ReadErrorMessage); return true;
    case EncryptionUnavailable: ShowError(AesUnavailableMessage, name); return false;
    case AuthenticationFailed: ShowError(AuthenticationMessage, name); return false;
    // The stub decodes stored and deflated data only: an archive of other methods is
    // refused entry by entry, with the method named.
    case UnsupportedMethod:
      ShowError(UnsupportedMethodMessage, name + ": " + MethodRefusal(method));
      return false;
    default: ShowError(EntryReadErrorMessage, name); return false;
  }
}

// Writes the open entry's data to `output`. Reports its own failures; true when every byte
// was read and written.
bool CopyEntryData(Extraction& extraction, const EntryInfo& info, const std::string& name,
                   platform::PlacedFile& output) {
  char block[BlockSize];
  uint64_t written = 0;
  for (;;) {
    int32_t count = ReadCurrentEntry(extraction.reader, block, BlockSize);
    if (count == 0) return true;
    if (count < 0) {
      extraction.progress.End(false);
      ShowError(EntryReadErrorMessage, name);
      return false;
    }
    extraction.progress.Update(written, info.uncompressedSize);
    if (!output.Write(block, static_cast<size_t>(count))) {
      extraction.progress.End(false);
      ShowError(WriteErrorMessage, name);
      return false;
    }
    written += static_cast<uint64_t>(count);
  }
}

// What a finished file or folder gets: its Unix permissions when made on Unix, otherwise the
// attribute word's rule; its exact UTC time when the archive holds one, otherwise the DOS
// time as local time.
platform::PlacedSettings SettingsFor(Extraction& extraction, const EntryInfo& info) {
  platform::PlacedSettings settings;
  const uint32_t mode = EntryUnixMode(info);
  settings.hasPermissions = mode != 0;
  settings.permissions = mode & UnixPermissionBits;
  settings.hasAttributes = mode == 0;
  settings.attributes = info.externalAttributes;
  ExactTime exact;
  extraction.extra.resize(info.extraLength);
  if (info.extraLength > 0 &&
      GetCurrentEntryInfo(extraction.reader, nullptr, nullptr, 0, extraction.extra.data(),
                          info.extraLength, nullptr, 0) == Ok &&
      FindExactModificationTime(extraction.extra.data(), info.extraLength, &exact)) {
    settings.hasTime = true;
    settings.time.exact = true;
    settings.time.utcSeconds = exact.seconds;
    settings.time.nanoseconds = exact.nanoseconds;
  } else {
    settings.hasTime = true;
    settings.time.local = DosDateToFileTime(info.dosDateTime);
  }
  return settings;
}

// A link entry: its data is the target, which must stay inside the destination.
bool MakeLink(Extraction& extraction, const EntryInfo& info, const std::string& name,
              const std::string& path) {
  std::string target;
  char chunk[512];
  int32_t count;
  while ((count = ReadCurrentEntry(extraction.reader, chunk, sizeof chunk)) > 0 &&
         target.size() + static_cast<size_t>(count) <= LongestLinkTarget)
    target.append(chunk, static_cast<size_t>(count));
  const bool complete = count == 0 && target.size() == info.uncompressedSize &&
                        CloseCurrentEntry(extraction.reader) == Ok;
  if (!complete) {
    CloseCurrentEntry(extraction.reader);
    extraction.progress.End(false);
    ShowError(EntryReadErrorMessage, name);
    return false;
  }
  if (!extraction.folder.LinkStaysInside(path, target)) {
    extraction.progress.End(false);
    ShowError(EscapingLinkMessage, name);
    return false;
  }
  const platform::PlaceResult made =
      extraction.folder.QueueLink(path, target, extraction.linkNames.size());
  extraction.progress.End(made == platform::PlaceResult::Ok);
  if (made == platform::PlaceResult::ThroughLink) ShowError(ThroughLinkMessage, name);
  if (made == platform::PlaceResult::Failed) ShowError(OutputFileMessage, name);
  if (made == platform::PlaceResult::Ok) extraction.linkNames.push_back(name);
  return made == platform::PlaceResult::Ok;
}

// Makes the queued links; gives how many of them were not made, each reported.
uint64_t MakeQueuedLinks(Extraction& extraction) {
  const std::vector<platform::LinkFailure> failures = extraction.folder.MakeLinks(true);
  for (const platform::LinkFailure& failure : failures) {
    const std::string& name = extraction.linkNames[failure.tag];
    ShowError(failure.escapes                                          ? EscapingLinkMessage
              : failure.result == platform::PlaceResult::ThroughLink ? ThroughLinkMessage
                                                                       : OutputFileMessage,
              name);
  }
  extraction.linkNames.clear();
  return failures.size();
}

// Whether what stands at `path` holds the entry's data already: a file of its size and
// CRC-32, or a link with its target.
bool HoldsEntry(Extraction& extraction, const EntryInfo& info, const platform::Standing& standing,
                const std::string& path) {
  if (IsLinkMode(EntryUnixMode(info))) {
    return standing.kind == platform::Standing::Link &&
           standing.linkTarget.size() == info.uncompressedSize &&
           codec::Crc32(0, standing.linkTarget.data(), standing.linkTarget.size()) == info.crc;
  }
  if (standing.kind != platform::Standing::File || standing.size != info.uncompressedSize)
    return false;
  uint32_t crc = 0;
  return extraction.folder.ReadFileAt(path, [&crc](const char* bytes, size_t length) {
    crc = codec::Crc32(crc, bytes, length);
    return true;
  }) && crc == info.crc;
}

// Where an entry goes instead when renamed: a bare name in the folder of `path`, a path
// below the destination (made safe as a stored name is). Empty when nothing of it is safe.
std::string RenamedPath(const std::string& path, const std::string& newName) {
  const size_t slash = path.rfind('/');
  const bool bare = newName.find('/') == std::string::npos;
  const std::string renamed = bare && slash != std::string::npos
                                  ? path.substr(0, slash + 1) + newName
                                  : newName;
  return MakeSafeEntryPath(renamed);
}

enum class Existing { Write, Same, Keep };

// Decides over a file or link that stands where a file or link entry goes: one that holds the
// entry's data is left as it is, one that differs is replaced, kept or the entry renamed
// (*path changed) as the question's answer says. A folder there is left to fail the entry.
Existing DecideOverExisting(Extraction& extraction, const EntryInfo& info,
                            const std::string& name, std::string* path) {
  for (;;) {
    const platform::Standing standing = extraction.folder.WhatStandsAt(*path);
    if (standing.kind == platform::Standing::Nothing ||
        standing.kind == platform::Standing::Folder)
      return Existing::Write;
    if (HoldsEntry(extraction, info, standing, *path)) return Existing::Same;
    std::string newName;
    switch (extraction.askReplace(name, &newName)) {
      case ReplaceChoice::Replace: return Existing::Write;
      case ReplaceChoice::Keep: return Existing::Keep;
      case ReplaceChoice::Rename: break;
    }
    const std::string renamed = RenamedPath(*path, newName);
    if (!renamed.empty()) *path = renamed;
  }
}

EntryResult ExtractEntry(Extraction& extraction, const EntryInfo& info,
                         const std::string& name) {
  std::string path = MakeSafeEntryPath(name);
  bool isFolder = EndsWithSeparator(name);
  if (isFolder) {
    extraction.progress.Begin(name);
    // An empty safe path is the destination itself.
    const platform::PlaceResult made = extraction.folder.MakeFolders(path);
    extraction.progress.End(made == platform::PlaceResult::Ok);
    if (made == platform::PlaceResult::ThroughLink) ShowError(ThroughLinkMessage, name);
    if (made == platform::PlaceResult::Failed) ShowError(OutputFileMessage, name);
    if (made == platform::PlaceResult::Ok && !path.empty())
      extraction.folder.FinishFolderLater(path, SettingsFor(extraction, info));
    return made == platform::PlaceResult::Ok ? EntryResult::Extracted : EntryResult::Failed;
  }
  if (path.empty()) {  // nothing of the name is safe to write
    ShowError(OutputFileMessage, name);
    return EntryResult::Failed;
  }

  // The questions come before the entry's progress line, which they would otherwise split.
  switch (DecideOverExisting(extraction, info, name, &path)) {
    case Existing::Write: break;
    case Existing::Same:
      extraction.progress.Begin(name);
      extraction.progress.End(true);
      return EntryResult::Extracted;
    case Existing::Keep: return EntryResult::Kept;
  }
  const char* password = nullptr;
  if ((info.flags & FlagEncrypted) != 0) {
    if (!extraction.password) {
      std::optional<std::string> answer = extraction.askPassword(name);
      extraction.password = answer;
      if (answer) platform::WipeSecret(*answer);
    }
    password = extraction.password ? extraction.password->c_str() : "";
  }
  extraction.progress.Begin(name);
  const platform::PlacedSettings settings = SettingsFor(extraction, info);
  ArchiveResult opened = OpenCurrentEntry(extraction.reader, password);
  if (opened != Ok) {
    extraction.progress.End(false);
    return ReportOpenFailure(opened, name, info.compressionMethod) ? EntryResult::StopAll
                                                                   : EntryResult::Failed;
  }
  if (IsLinkMode(EntryUnixMode(info)))
    return MakeLink(extraction, info, name, path) ? EntryResult::Extracted : EntryResult::Failed;

  platform::PlacedFile output;
  const platform::PlaceResult created = extraction.folder.NewFile(path, &output);
  if (created != platform::PlaceResult::Ok) {
    CloseCurrentEntry(extraction.reader);
    extraction.progress.End(false);
    ShowError(created == platform::PlaceResult::ThroughLink ? ThroughLinkMessage
                                                            : OutputFileMessage,
              name);
    return EntryResult::Failed;
  }
  // A file whose data could not all be written is removed, never left looking complete.
  bool complete = CopyEntryData(extraction, info, name, output);
  if (!complete) {
    output.Discard();
  } else if (!output.Finish(settings)) {
    extraction.progress.End(false);
    ShowError(WriteErrorMessage, name);
    complete = false;
  }
  ArchiveResult closed = CloseCurrentEntry(extraction.reader);
  if (complete && closed != Ok) {
    extraction.progress.End(false);
    ShowError(closed == AuthenticationFailed ? AuthenticationMessage : CrcErrorMessage, name);
    complete = false;
  }
  extraction.progress.End(complete);
  return complete ? EntryResult::Extracted : EntryResult::Failed;
}

}  // namespace

ExtractionOutcome ExtractAll(ArchiveReader* reader, std::optional<std::string> password,
                             const PasswordQuestionFn& askPassword,
                             const ReplaceQuestionFn& askReplace, ProgressLine& progress) {
  Extraction extraction{reader, std::move(password), askPassword, askReplace, progress, {}, {},
                        {}};
  if (password) platform::WipeSecret(*password);  // what the move may have left behind
  ExtractionOutcome outcome;
  if (!extraction.folder.Open("")) {
    ShowError(DestinationMissingMessage, ".");
    outcome.stopped = true;
    return outcome;
  }
  GlobalInfo global;
  if (GetGlobalInfo(reader, &global) != Ok) {
    ShowError(FormatErrorMessage);
    outcome.stopped = true;
    return outcome;
  }
  outcome.entryCount = global.entryCount;
  for (uint64_t index = 0; index < global.entryCount; ++index) {
    ArchiveResult step = index == 0 ? GoToFirstEntry(reader) : GoToNextEntry(reader, nullptr);
    // The name ends at its first NUL byte, as C string functions would read it, unless a
    // Unicode path block gives it.
    CurrentEntryText text;
    if (step == Ok) step = ReadCurrentEntryText(reader, false, &text);
    if (step != Ok) {
      ShowError(FormatErrorMessage);
      outcome.stopped = true;
      return outcome;
    }
    const EntryInfo& info = text.info;
    const std::string& entryName = text.name;
    EntryResult result = ExtractEntry(extraction, info, entryName);
    if (result == EntryResult::StopAll) {
      outcome.stopped = true;
      outcome.extracted -= MakeQueuedLinks(extraction);  // those of the entries before
      return outcome;
    }
    if (result == EntryResult::Extracted) ++outcome.extracted;
    if (result == EntryResult::Kept) ++outcome.kept;
  }
  outcome.extracted -= MakeQueuedLinks(extraction);
  return outcome;
}

}  // namespace kolvane::sfx
