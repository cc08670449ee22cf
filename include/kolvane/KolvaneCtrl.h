// CKolvaneCtrl: the ZIP archive control. The typed C++ interface below and the dispatch
// interface _DKolvane are the same object; the dispatch table maps each DISPID and name to
// one of these members. Methods raise AutomationError or return status numbers, as each
// member's contract says.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kolvane/events.h"
#include "kolvane/types.h"

namespace kolvane {

class EventHub;
struct Operation;
struct OperationSettings;
class Progress;
class Session;

// DISPIDs of _DKolvane.
namespace dispid {
inline constexpr int32_t Password = 1, ProcessSubfolders = 2, PreservePaths = 3, BasePath = 4,
                         CompressionLevel = 5, Filename = 6, FileCount = 7, FileSize = 8,
                         FileSizeZ = 9, FileDate = 10, OpenZip = 11, CreateZip = 12, Close = 13,
                         AddFile = 14, RemoveFile = 15, FileComment = 16, IsCrypted = 17,
                         GlobalComment = 18, TestFile = 19, FileAttribute = 20,
                         ExtractToMemory = 21, AddFileFromMemory = 22, MakeSFX = 23,
                         ExtractFile = 24, StoreLinks = 25, UnsafeLinks = 26,
                         FileSize64 = 27, FileSizeZ64 = 28, Threads = 29, GrowInPlace = 30,
                         CompressionMethod = 31,
                         EncryptionMethod = 32,
                         AboutBox = -552;
}  // namespace dispid

// What adding does beyond the automation contract, for hosts of the C++ interface that ask
// through AddOperations::SetHostRules (the command line does, to behave as zip does).
struct AddHostRules {
  bool replaceSameName = false;  // an added entry replaces those of its stored name, in one rewrite
  bool storeWhenLarger = false;  // a file that deflate would enlarge is stored instead
};

class CKolvaneCtrl {
 public:
  CKolvaneCtrl();
  ~CKolvaneCtrl();
  CKolvaneCtrl(const CKolvaneCtrl&) = delete;
  CKolvaneCtrl& operator=(const CKolvaneCtrl&) = delete;

  // ---- Properties (DISPID 1-5) ----
  Text GetPassword() const;
  void SetPassword(const Text& value);
  bool GetProcessSubfolders() const;
  void SetProcessSubfolders(bool value);
  bool GetPreservePaths() const;
  void SetPreservePaths(bool value);
  Text GetBasePath() const;
  void SetBasePath(const Text& value);
  int32_t GetCompressionLevel() const;
  void SetCompressionLevel(int32_t value);
  // Unix (DISPID 25, 26; not persisted). StoreLinks: AddFile stores a symbolic link as a
  // link (its target as data) instead of the file it points to. UnsafeLinks: ExtractFile
  // creates link entries whose target is absolute or leads outside the destination, which it
  // otherwise refuses.
  bool GetStoreLinks() const;
  void SetStoreLinks(bool value);
  bool GetUnsafeLinks() const;
  void SetUnsafeLinks(bool value);
  // Threads (DISPID 29; not persisted): how many threads AddFile and AddFileFromMemory
  // compress on, 1 (the default) to 256; other values are taken to the nearer end. Events
  // still fire on the calling thread, in the same order and with the same values, and the
  // archive's bytes are the same whatever the number.
  int32_t GetThreads() const;
  void SetThreads(int32_t value);
  // GrowInPlace (DISPID 30; not persisted; off by default): AddFile and AddFileFromMemory add
  // to an existing archive in place, writing the new entry where its central directory began
  // and the directory after it, instead of copying the archive into a new file. The cost is
  // the new data and the directory; the file keeps its owner, mode and hard links. A journal
  // beside the archive undoes an append cut short, at the next open of the archive.
  bool GetGrowInPlace() const;
  void SetGrowInPlace(bool value);
  // CompressionMethod (DISPID 31; not persisted): the method number that AddFile and
  // AddFileFromMemory compress new entries with: 8 deflate (the default), 0 stored, 12
  // BZip2, 14 LZMA, 93 Zstandard, 95 XZ, where the build has the method's library. Another
  // value, or a method missing from the build, raises error 380 naming it, and the property
  // keeps its value. CompressionLevel applies to every method.
  int32_t GetCompressionMethod() const;
  void SetCompressionMethod(int32_t value);
  // EncryptionMethod (DISPID 32; not persisted): how AddFile and AddFileFromMemory encrypt
  // new entries when Password is set: 0 the traditional cipher (the default), 1, 2, 3 AES
  // with 128, 192, 256-bit keys (kvEncryptionMethod). Another value raises error 380, and
  // the property keeps its value.
  int32_t GetEncryptionMethod() const;
  void SetEncryptionMethod(int32_t value);

  // ---- Session and entry information ----
  int32_t OpenZip(const Text& file);
  int32_t CreateZip(const Text& filename, const Text& comment);
  int32_t Close();
  int32_t FileCount();
  Text Filename(int32_t rec);
  // The sizes as their 32-bit fields hold them: all ones (-1) for sizes of 4 GiB or more,
  // which FileSize64 and FileSizeZ64 (DISPID 27, 28; a double through automation, exact
  // below 2^53) give exactly.
  int32_t FileSize(int32_t rec);
  int32_t FileSizeZ(int32_t rec);
  int64_t FileSize64(int32_t rec);
  int64_t FileSizeZ64(int32_t rec);
  Date FileDate(int32_t rec);
  Text FileComment(int32_t rec);
  bool IsCrypted(int32_t rec);
  int32_t FileAttribute(int32_t rec);
  Text GlobalComment();
  // Typed interface only, not in the dispatch table: entry rec's whole stored name, ending
  // at its first NUL, without Filename's 255-byte cut (for hosts that link the control, such
  // as the command line, which select entries by their names).
  Text StoredName(int32_t rec);

  // ---- Operations ----
  int32_t AddFile(const Text& filename, const Text& comment);
  int32_t AddFileFromMemory(const Text& filename, int32_t fileSize, Date fileDate,
                            int32_t fileAttrib, const Text& comment);
  int32_t RemoveFile(const Text& filename);
  int32_t TestFile(const Text& filename);
  int32_t ExtractToMemory(const Text& name);
  int32_t ExtractFile(const Text& filename);
  int32_t MakeSFX(const Text& exefile, const Text& zipfile);
  void AboutBox();

  // ---- Event connections ----
  // Handlers are called in connection order. Connecting or disconnecting from inside a
  // handler is safe. Returns the cookie for Unadvise (never 0).
  uint32_t Advise(std::shared_ptr<KolvaneEvents> handler);
  bool Unadvise(uint32_t cookie);

  // ---- Persistence and reset ----
  // Properties marked modified by the change handlers since the last save or load.
  bool IsModified() const { return m_modified; }
  void SetModified(bool modified) { m_modified = modified; }
  void OnResetState();

 private:
  // The automation glue (persistence) reaches the control's state through ControlAccess,
  // hosts that drive the control beyond its automation members through HostAccess
  // (kolvane/host_access.h), the tests through ControlTestAccess.
  friend struct ControlAccess;
  friend class HostAccess;
  friend struct ControlTestAccess;

  // What the operations work with: the session, the progress, the events, the settings.
  Operation Context();

  // Gives the five properties their defaults, without change handlers.
  void ResetProperties();
  // Change handlers of BasePath and CompressionLevel: normalise, then mark modified.
  void OnBasePathChanged();
  void OnCompressionLevelChanged();

  // Raises the automation error; never returns.
  [[noreturn]] void ThrowError(Scode code, const char* description) const;

  // The properties, and what adding keeps from one call to the next.
  std::unique_ptr<OperationSettings> m_settings;

  // Overall progress of the running top-level AddFile or ExtractFile.
  std::unique_ptr<Progress> m_progress;

  // The archive session: the archive read, the one being created, the current entry.
  std::unique_ptr<Session> m_session;

  bool m_modified = false;
  // The event connections, fired by the operations.
  std::unique_ptr<EventHub> m_events;
};

}  // namespace kolvane
