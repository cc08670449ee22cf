// Reading one AES-encrypted entry: the password is tested against the verifier, and the
// authentication code is checked over all of the encrypted data before the first byte is
// decrypted, so that nothing of a forged or damaged entry is ever given out. The code is
// computed again as the data is decrypted, so that bytes changed in the file between the two
// passes are still reported (by Authentic() at the end).
#pragma once

#include <cstdint>
#include <cstdio>

#include "archive/aes/aes_format.h"
#include "archive/aes/counter_mode.h"
#include "archive/archive_types.h"
#include "platform/system_crypto.h"

namespace kolvane::aes {

class EntryDecryption {
 public:
  // `start` and `storedSize`: the entry's stored data (salt to authentication code) in the
  // file. Ok; NoPassword for an empty one; WrongPassword when the verifier differs (about
  // one wrong password in 65,536 passes it, and is then caught by the code);
  // AuthenticationFailed when the code does not match the data; EncryptionUnavailable in a
  // build without the primitives; BadArchive when the data cannot hold the format's parts;
  // IoError when the file cannot be read.
  ArchiveResult Open(FILE* file, uint64_t start, uint64_t storedSize, Strength strength,
                     const char* password);
  // The encrypted data, between the verifier and the code.
  uint64_t DataPosition() const { return dataPosition_; }
  uint64_t DataSize() const { return dataSize_; }
  // Decrypts the next bytes of the data, in file order. false when the primitives fail.
  bool Decrypt(unsigned char* bytes, size_t length);
  // Back to the data's first byte.
  void Rewind();
  // Once the entry's bytes are all delivered: whether the data still matches the code (what
  // Decrypt did not see is read from the file).
  bool Authentic();

 private:
  bool BeginCode();

  FILE* file_ = nullptr;
  CounterMode counter_;
  platform::crypto::HmacSha1 code_;
  unsigned char authenticationKey_[MaxKeySize] = {};
  size_t keyLength_ = 0;
  unsigned char storedCode_[AuthenticationCodeSize] = {};
  uint64_t dataPosition_ = 0;
  uint64_t dataSize_ = 0;
  uint64_t decrypted_ = 0;
  bool codeFailed_ = false;

 public:
  EntryDecryption() = default;
  ~EntryDecryption();
  EntryDecryption(const EntryDecryption&) = delete;
  EntryDecryption& operator=(const EntryDecryption&) = delete;
};

// Whether two authentication codes agree, in a time that does not depend on where they differ.
bool SameCode(const unsigned char* first, const unsigned char* second, size_t length);

}  // namespace kolvane::aes
