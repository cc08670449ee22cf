// AES in counter mode as the ZIP format uses it: the counter is a 16-byte little-endian
// number starting at 1 (not the big-endian counter of NIST's CTR), and the same XOR with the
// keystream both encrypts and decrypts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system_crypto.h"

namespace kolvane::aes {

class CounterMode {
 public:
  CounterMode() = default;
  ~CounterMode();  // wipes the keystream left over
  CounterMode(const CounterMode&) = delete;
  CounterMode& operator=(const CounterMode&) = delete;

  bool Begin(const unsigned char* key, size_t keyLength);
  // XORs the next `length` bytes of the keystream into `bytes`.
  bool Apply(unsigned char* bytes, size_t length);
  // Back to the first byte of the keystream (counter 1).
  void Restart();
  void End();

 private:
  bool Refill();

  static constexpr size_t BatchBlocks = 256;  // keystream made per call into the cipher
  platform::crypto::AesBlockCipher cipher_;
  uint64_t nextCounter_ = 1;
  unsigned char keystream_[BatchBlocks * platform::crypto::AesBlockSize] = {};
  size_t keystreamUsed_ = 0;
  size_t keystreamLength_ = 0;
};

}  // namespace kolvane::aes
