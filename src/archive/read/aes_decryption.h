// The decrypting stage of an AES-encrypted entry: the encrypted data's section of the file,
// decrypted as the decoder takes it (see aes/entry_decryption.h for the checks made first).
#pragma once

#include <memory>

#include "archive/aes/entry_decryption.h"
#include "archive/read/entry_source.h"

namespace kolvane {

class AesDecryption final : public EntrySource {
 public:
  // `decryption` has been opened; the section is its data.
  AesDecryption(FILE* file, std::unique_ptr<aes::EntryDecryption> decryption)
      : decryption_(std::move(decryption)),
        section_(file, decryption_->DataPosition(), decryption_->DataSize()) {}
  ArchiveResult Read(unsigned char* buffer, uint32_t capacity, uint32_t* count) override;
  uint64_t Left() const override { return section_.Left(); }
  void Rewind() override;
  // Whether the data still matches its authentication code (once the entry is delivered).
  bool Authentic() { return decryption_->Authentic(); }

 private:
  std::unique_ptr<aes::EntryDecryption> decryption_;
  FileSection section_;
};

}  // namespace kolvane
