// The archive session of a control: at most one archive open for reading and one being
// created, the path of the one opened last, the comment the created one gets at Close, and
// the current entry that the information methods and GoToEntry move. It owns the reader and
// the writer; the operations reach them only through it. Never throws: the control turns a
// failed step into its automation error.
#pragma once

#include <cstdint>
#include <string>

namespace kolvane {

struct ArchiveReader;
class ArchiveWriter;

class Session {
 public:
  Session() = default;
  ~Session() { Close(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The archive open for reading and the one being created; either may be null.
  // A reference to the session's own pointer, so that a loop that must notice a handler
  // closing or reopening the archive can hold it and see the change.
  ArchiveReader* const& Reader() const { return reader_; }
  ArchiveWriter* Writer() const { return writer_; }
  bool IsOpen() const { return reader_ != nullptr || writer_ != nullptr; }
  // The archive opened or created last (also after an open that failed).
  const std::string& Path() const { return path_; }
  // The comment of the archive being created.
  const std::string& Comment() const { return comment_; }

  // Reads the archive at `path`, in place of an archive open for reading (an archive being
  // created stays open beside it). false when it cannot be read; Path() names it all the same.
  bool Open(std::string path);
  // Creates the archive at `path` with `comment`, in place of (and after finishing) one being
  // created. false when it cannot be created.
  bool Create(std::string path, std::string comment);
  // Finishes the archive being created and lets go of the one read; the path is forgotten.
  // The result of finishing is not reported.
  void Close();

  // A writer of the caller's (a temporary one-entry archive) in place of the session's, which
  // must have been finished before; ends when TakeBackWriter or Close takes it away.
  void UseTemporaryWriter(ArchiveWriter* writer) { writer_ = writer; }
  // Whether `writer` is still the session's: a handler that closed the session in the
  // meantime also closed (and freed) the temporary writer.
  bool Writes(const ArchiveWriter* writer) const { return writer != nullptr && writer_ == writer; }
  // Gives up the session's writer without finishing it; the caller closes it.
  ArchiveWriter* TakeBackWriter();

  // The entry number of the current entry; the reader's position moves with it.
  int32_t CurrentEntry() const { return currentEntry_; }
  int32_t* CurrentEntryCounter() { return &currentEntry_; }
  // Makes entry n current (forward from the current entry, or from the first).
  void GoToEntry(int32_t n);

 private:
  ArchiveReader* reader_ = nullptr;
  ArchiveWriter* writer_ = nullptr;
  std::string path_;
  std::string comment_;
  int32_t currentEntry_ = 0;
};

}  // namespace kolvane
