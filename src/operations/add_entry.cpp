// One new entry from opening to its place in the archive, whatever supplies its data.
#include "archive/entry_timestamps.h"
#include "archive/codec/raw_deflater.h"
#include "archive/codec/worker_pool.h"
#include "archive/write/archive_writer.h"
#include "control/control_errors.h"
#include "operations/entry_attributes.h"
#include "control/control_defaults.h"
#include "kolvane/date_conversion.h"
#include "operations/add_operations.h"

namespace kolvane {

NewEntry DescribeNewEntry(std::string name, Date date, int32_t attributes, std::string comment) {
  NewEntry entry;
  entry.name = std::move(name);
  bool validDate = DateToCalendarTime(date, &entry.time);
  entry.time = ClampToDosRange(entry.time, validDate);
  entry.externalAttributes = static_cast<uint32_t>(attributes);
  entry.comment = std::move(comment);
  return entry;
}

void AddUnixFields(const platform::FoundFile& file, bool dateKept, Date date, NewEntry* entry) {
  if (file.unixMode == 0) return;
  entry->versionMadeBy = VersionMadeByUnix;
  entry->externalAttributes = UnixExternalAttributes(file.unixMode, entry->externalAttributes);
  int64_t seconds = file.lastWriteUtc;
  CalendarTime local;
  if (!dateKept &&
      !(DateToCalendarTime(date, &local) && platform::LocalTimeToUtc(local, &seconds)))
    return;  // a date that names no time gets the DOS fields alone
  unsigned char block[TimestampBlockSize];
  BuildTimestampBlock(seconds, block);
  entry->extra.assign(reinterpret_cast<const char*>(block), sizeof block);
}

std::shared_ptr<codec::WorkerPool> AddOperations::Workers(const Operation& op) {
  if (op.settings.threads <= 1) return nullptr;
  const unsigned wanted = static_cast<unsigned>(op.settings.threads);
  if (!op.settings.workers || op.settings.workers->Threads() != wanted) {
    try {
      op.settings.workers = std::make_shared<codec::WorkerPool>(wanted);
    } catch (const std::exception&) {
      return nullptr;  // no memory for the pool: the calling thread compresses alone
    }
  }
  return op.settings.workers;
}

void AddOperations::AddEntry(const Operation& op, const std::string& password,
                             const NewEntry& entry,
                             const std::function<bool(const RouteState&)>& writeData,
                             const std::function<bool(const RouteState&)>& rewriteData) {
  if (op.settings.passwordUnavailable) RaiseError(ErrorNoPassword, TextPasswordUnavailable);
  RouteState route;
  if (!BeginRoute(op, password, &route)) RaiseWriteError();
  bool written = false;
  int cause = 0;
  try {
    // A deflate stream that the deflater takes whole is encoded on the calling thread, and a
    // stored one is not encoded: neither needs the workers, which are started on first need.
    const int32_t method = op.settings.compressionMethod;
    const bool encodedAlone =
        method == static_cast<int32_t>(MethodStored) ||
        (method == static_cast<int32_t>(MethodDeflated) &&
         entry.expectedSize <= codec::WholeBufferLimit);
    if (ArchiveWriter* writer = RouteWriter(op, route))
      writer->UseWorkers(encodedAlone ? nullptr : Workers(op));
    ArchiveWriter::NewEntry described;
    described.name = entry.name.c_str();
    described.time = entry.time;
    described.externalAttributes = entry.externalAttributes;
    described.comment = entry.comment.c_str();
    described.versionMadeBy = entry.versionMadeBy;
    described.extra = reinterpret_cast<const unsigned char*>(entry.extra.data());
    described.extraLength = static_cast<uint32_t>(entry.extra.size());
    described.expectedSize = entry.expectedSize;
    // With a password the data is encrypted on its way into the temporary archive, so that
    // no plain copy of it is ever written.
    EntryEncryption encryption;
    if (!password.empty()) {
      encryption.password = password.c_str();
      encryption.crcKnown = entry.crcKnown;
      encryption.crc = entry.dataCrc;
      encryption.aes = op.settings.encryptionMethod != EncryptionTraditional;
      if (encryption.aes)
        encryption.strength = static_cast<aes::Strength>(op.settings.encryptionMethod);
      described.encryption = &encryption;
    }
    auto open = [&](int32_t method, int32_t level) {
      ArchiveWriter* writer = RouteWriter(op, route);
      described.method = method;
      described.level = level;
      return writer != nullptr && writer->OpenEntry(described) == Ok;
    };
    // The events may have closed the session, and the writer with it.
    // `larger` set: an entry that deflate enlarged is rolled back and *larger tells so.
    auto close = [&](bool* larger) {
      ArchiveWriter* writer = RouteWriter(op, route);
      if (writer == nullptr) return IoError;
      return larger != nullptr ? writer->CloseEntryUnlessLarger(larger) : writer->CloseEntry();
    };
    written = open(op.settings.compressionMethod, op.settings.compressionLevel) && writeData(route);
    // An entry that compression enlarged is written again, stored, when its data can be had again,
    // or when it has none (a deflate stream of nothing still takes two bytes).
    ArchiveWriter* writer = RouteWriter(op, route);
    const bool empty = writer != nullptr && writer->EntryInputSize() == 0;
    bool larger = false;
    const bool storeIfLarger = op.settings.addHostRules.storeWhenLarger && (rewriteData || empty);
    ArchiveResult closed = close(storeIfLarger ? &larger : nullptr);
    if (written && closed == Ok && larger) {
      written = open(MethodStored, 0) && (empty || rewriteData(route));
      closed = close(nullptr);
    }
    // An encrypted entry whose data did not come out with the CRC-32 of the first read (the
    // host stopped it early, or the file changed meanwhile) was taken back: it is written
    // once more, with the check byte that needs no CRC-32.
    if (written && closed == CrcError && encryption.crcKnown && rewriteData) {
      encryption.crcKnown = false;
      written =
          open(op.settings.compressionMethod, op.settings.compressionLevel) && rewriteData(route);
      closed = close(nullptr);
    }
    written = written && closed == Ok;
    if (!written)
      if (ArchiveWriter* failed = RouteWriter(op, route)) cause = failed->SystemError();
  } catch (...) {
    AbandonRoute(op, &route);
    throw;
  }
  if (!written) {
    AbandonRoute(op, &route);
    RaiseWriteError(cause);
  }
  FinishRoute(op, &route);
}

}  // namespace kolvane
