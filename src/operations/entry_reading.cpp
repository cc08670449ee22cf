// Reading one entry's data: finding and opening it, judging how its reading ended, and the
// operations that hand the data on block by block (TestFile, ExtractToMemory, ReadEntryBytes).
// ExtractFile writes it to files in extract_entry.cpp.
#include <exception>
#include <optional>

#include "archive/read/archive_reader.h"
#include "archive/read/directory_index.h"
#include "control/control_errors.h"
#include "control/event_hub.h"
#include "control/status_numbers.h"
#include "operations/add_operations.h"
#include "operations/decode_ahead.h"
#include "operations/entry_blocks.h"
#include "operations/extract_operations.h"
#include "operations/progress.h"
#include "operations/session.h"
#include "operations/test_ahead.h"
#include "platform/platform.h"

namespace kolvane {

bool ExtractOperations::BeginEntryRead(const Operation& op, const std::string& name,
                                       FoundEntry* entry, DecodeAhead* ahead,
                                       std::shared_ptr<const DecodedEntry>* decoded) {
  std::string password = op.settings.password;  // a handler may change the property meanwhile
  platform::WipeOnExit wipePassword(password);
  RequireReader(op);
  *entry = FindEntry(op, name);
  if (IsFolderEntry(*entry)) return false;
  if (ahead != nullptr && decoded != nullptr) {
    ArchiveReader* reader = op.session.Reader();
    *decoded = ahead->Take(reader, static_cast<int32_t>(reader->currentIndex));
    if (*decoded) return true;  // it opened on the worker as it would here
  }
  OpenEntryData(op, password);  // a failed open shows up as the reading's result
  return true;
}

std::unique_ptr<DecodeAhead> ExtractOperations::PlanDecoding(const Operation& op,
                                                             std::vector<PlannedEntry> entries,
                                                             bool keepBytes) {
  if (op.session.Reader() == nullptr || op.session.Path().empty()) return nullptr;
  std::shared_ptr<codec::WorkerPool> workers = AddOperations::Workers(op);
  if (!workers || workers->Threads() == 0) return nullptr;
  try {
    return std::make_unique<DecodeAhead>(std::move(workers), op.session.Reader(),
                                         op.session.Path(), std::move(entries), keepBytes);
  } catch (const std::exception&) {
    return nullptr;  // no memory to plan: the calling thread reads alone
  }
}

std::unique_ptr<TestAhead> ExtractOperations::PlanTest(const Operation& op) {
  if (op.session.Reader() == nullptr || op.session.Path().empty()) return nullptr;
  std::shared_ptr<codec::WorkerPool> workers = AddOperations::Workers(op);
  if (!workers || workers->Threads() == 0) return nullptr;
  ArchiveReader* reader = op.session.Reader();
  if (reader->index == nullptr) return nullptr;
  try {
    return std::make_unique<TestAhead>(std::move(workers), reader, op.session.Path(),
                                       reader->index->Count());
  } catch (const std::exception&) {
    return nullptr;  // no memory to plan: the calling thread reads alone
  }
}

bool ExtractOperations::TestedAhead(const Operation& op, TestAhead* ahead, int32_t index) {
  return ahead != nullptr && index >= 0 &&
         ahead->Intact(op.session.Reader(), static_cast<uint64_t>(index));
}

ArchiveResult ExtractOperations::OpenEntryData(const Operation& op, const std::string& password) {
  const ArchiveResult result = OpenCurrentEntry(op.session.Reader(), password.c_str());
  switch (result) {
    case WrongPassword:
      RaiseError(ErrorWrongPassword, TextWrongPassword);
    case NoPassword:
      RaiseError(ErrorNoPassword, TextNoPassword);
    case HeaderReadError:
      RaiseError(ErrorDeviceIo, TextReadError);
    case AuthenticationFailed:
      RaiseError(ErrorAuthentication, TextAuthenticationFailed);
    case EncryptionUnavailable:
      RaiseError(ErrorEncryptionUnavailable, TextEncryptionUnavailable);
    default:
      return result;
  }
}

int32_t ExtractOperations::FinishEntryData(const Operation& op, int32_t lastRead, bool stopped,
                                           uint64_t delivered, const EntryInfo& info) {
  // The handlers may have closed or replaced the archive meanwhile: always the live reader.
  const ArchiveResult closed = CloseCurrentEntry(op.session.Reader());
  // The reader reports data that ends before the entry's size as BadArchive.
  if (lastRead == ResultNumber(BadArchive)) return StatusNumber(CrcError);
  if (lastRead < 0) return StatusNumber(ResultOfNumber(lastRead));
  // Data changed in the file while it was read: what was delivered cannot be vouched for.
  if (closed == AuthenticationFailed) return StatusNumber(AuthenticationFailed);
  if (stopped) return StatusSuccess;
  if (delivered != info.uncompressedSize || closed == CrcError) return StatusNumber(CrcError);
  return StatusSuccess;
}

// TestFile: decodes one entry and throws the data away, reporting progress with Status after
// every block, so that the host learns whether the entry reads back intact.
int32_t ExtractOperations::TestFile(const Operation& op, const Text& filename) {
  return TestNamed(op, platform::TextToAnsi(filename), nullptr);
}

int32_t ExtractOperations::TestNamed(const Operation& op, const std::string& name,
                                     DecodeAhead* ahead) {
  FoundEntry entry;
  std::shared_ptr<const DecodedEntry> decoded;
  if (!BeginEntryRead(op, name, &entry, ahead, &decoded)) return 0;

  std::optional<EntryBlocks> blocks;
  if (decoded)
    blocks.emplace(op.session.Reader(), op.events.HasHandlers(), *decoded);
  else
    blocks.emplace(op.session.Reader(), op.events.HasHandlers());
  const EntryBlocks::Outcome read =
      blocks->Deliver(op.session.Reader(), [&](const char*, uint32_t length, uint64_t before) {
        if (!op.events.HasHandlers()) return true;
        int32_t cancel = 0;
        op.events.FireStatus(name, ProgressPercent(before + length, entry.info.uncompressedSize),
                             cancel);
        return cancel == 0;
      });
  return FinishEntryData(op, read.lastRead, read.stopped, read.delivered, entry.info);
}

// ExtractToMemory: decodes one entry and hands it to the host block by block in DataIn,
// then once more with EndOfData set when the data ended intact or the host stopped it.
int32_t ExtractOperations::ExtractToMemory(const Operation& op, const Text& nameText) {
  const std::string name = platform::TextToAnsi(nameText);
  FoundEntry entry;
  if (!BeginEntryRead(op, name, &entry)) return 0;

  EntryBlocks blocks(op.session.Reader(), op.events.HasHandlers());
  int32_t cancel = 0;
  const EntryBlocks::Outcome read =
      blocks.Deliver(op.session.Reader(), [&](const char* block, uint32_t length, uint64_t before) {
        op.events.FireDataIn(name, static_cast<int32_t>(before), block, length, cancel, 0);
        return cancel == 0;
      });
  // The entry is judged before the final event, so EndOfData is never sent for damaged data.
  const int32_t result =
      FinishEntryData(op, read.lastRead, read.stopped, read.delivered, entry.info);
  if (result == 0)
    op.events.FireDataIn(name, static_cast<int32_t>(read.delivered), nullptr, 0, cancel, -1);
  return result;
}

// ReadEntryBytes: one entry's data straight to a host's sink, byte-exact and never staged.
int32_t ExtractOperations::ReadEntryBytes(const Operation& op, const std::string& name,
                                          const std::function<bool(const char*, size_t)>& sink) {
  FoundEntry entry;
  if (!BeginEntryRead(op, name, &entry)) return 0;
  EntryBlocks blocks(op.session.Reader(), false);
  const EntryBlocks::Outcome read = blocks.Deliver(
      op.session.Reader(),
      [&](const char* block, uint32_t length, uint64_t) { return sink(block, length); });
  return FinishEntryData(op, read.lastRead, read.stopped, read.delivered, entry.info);
}

}  // namespace kolvane
