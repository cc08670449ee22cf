/*
 * Produces the keystream in batches by encrypting consecutive counter numbers, and XORs it into
 * the caller's bytes. Begin must succeed before Apply; the position in the keystream carries over
 * between calls, so data may arrive in pieces of any length.
 */
#include "archive/aes/counter_mode.h"

#include <cstring>

#include "platform/platform.h"

namespace kolvane::aes {

using platform::crypto::AesBlockSize;

CounterMode::~CounterMode() { End(); }

bool CounterMode::Begin(const unsigned char* key, size_t keyLength) {
  Restart();
  return cipher_.Begin(key, keyLength);
}

void CounterMode::Restart() {
  platform::WipeSecret(keystream_, sizeof keystream_);
  nextCounter_ = 1;
  keystreamUsed_ = 0;
  keystreamLength_ = 0;
}

void CounterMode::End() {
  Restart();
  cipher_.End();
}

bool CounterMode::Refill() {
  // Counter blocks: the number in the low 8 bytes, little-endian; the high 8 bytes stay 0
  // for any stream shorter than 2^68 bytes.
  memset(keystream_, 0, sizeof keystream_);
  for (size_t block = 0; block < BatchBlocks; ++block) {
    // Counter 1 gives the bytes 01 00 and so on, counter 256 gives 00 01; the second batch starts
    // at 257.
    uint64_t counter = nextCounter_++;
    for (size_t i = 0; i < 8; ++i) {
      keystream_[block * AesBlockSize + i] = static_cast<unsigned char>(counter);
      counter >>= 8;
    }
  }
  // Marked as empty before encrypting, so that after a failure Apply cannot use the bare counters
  // as keystream.
  keystreamUsed_ = 0;
  keystreamLength_ = 0;
  if (!cipher_.EncryptBlocks(keystream_, keystream_, BatchBlocks)) return false;
  keystreamLength_ = sizeof keystream_;
  return true;
}

bool CounterMode::Apply(unsigned char* bytes, size_t length) {
  while (length > 0) {
    // With 10 bytes left of a batch and 25 to do, the first round takes 10, then a refill supplies
    // 15.
    if (keystreamUsed_ == keystreamLength_ && !Refill()) return false;
    size_t count = keystreamLength_ - keystreamUsed_;
    if (count > length) count = length;
    const unsigned char* stream = keystream_ + keystreamUsed_;
    for (size_t i = 0; i < count; ++i) bytes[i] ^= stream[i];
    keystreamUsed_ += count;
    bytes += count;
    length -= count;
  }
  return true;
}

}  // namespace kolvane::aes
