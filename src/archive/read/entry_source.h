// Where an entry's decoder takes its compressed bytes from: a section of the archive file,
// and on top of it, for an encrypted entry, a source that decrypts what the section gives.
// A source can start again from its first byte, for a decoder that begins anew.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "archive/archive_types.h"
#include "archive/read/archive_reader.h"
#include "archive/read/crypt_keys.h"

namespace kolvane {

class EntrySource {
 public:
  virtual ~EntrySource() = default;
  // Places the next bytes, as many as `capacity` unless the data ends first, in `buffer`;
  // *count receives how many. Ok or IoError.
  virtual ArchiveResult Read(unsigned char* buffer, uint32_t capacity, uint32_t* count) = 0;
  // Bytes still to come.
  virtual uint64_t Left() const = 0;
  // Starts again from the first byte.
  virtual void Rewind() = 0;
};

// `size` bytes of the file from `start` on, read at their positions (no shared seek).
class FileSection final : public EntrySource {
 public:
  // Small reads go through `window` (may be null), which must outlive the section.
  FileSection(FILE* file, uint64_t start, uint64_t size, ReadWindow* window = nullptr)
      : file_(file), start_(start), size_(size), window_(window) {}
  ArchiveResult Read(unsigned char* buffer, uint32_t capacity, uint32_t* count) override;
  uint64_t Left() const override { return size_ - done_; }
  void Rewind() override { done_ = 0; }

 private:
  FILE* file_;
  uint64_t start_;
  uint64_t size_;
  ReadWindow* window_;
  uint64_t done_ = 0;
};

// The traditional cipher over another source, from the keys that its encryption header
// left (the header itself lies before the source's first byte).
class TraditionalDecryption final : public EntrySource {
 public:
  TraditionalDecryption(std::unique_ptr<EntrySource> encrypted, const CryptKeys& keys)
      : encrypted_(std::move(encrypted)), keys_(keys), keysAtStart_(keys) {}
  ArchiveResult Read(unsigned char* buffer, uint32_t capacity, uint32_t* count) override;
  uint64_t Left() const override { return encrypted_->Left(); }
  void Rewind() override;

 private:
  std::unique_ptr<EntrySource> encrypted_;
  CryptKeys keys_;
  CryptKeys keysAtStart_;
};

}  // namespace kolvane
