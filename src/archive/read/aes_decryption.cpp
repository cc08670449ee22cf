/*
 * Decrypts each piece of the section in place; section and decryption must keep equal positions,
 * so both advance and rewind together.
 */
#include "archive/read/aes_decryption.h"

namespace kolvane {

ArchiveResult AesDecryption::Read(unsigned char* buffer, uint32_t capacity, uint32_t* count) {
  const ArchiveResult result = section_.Read(buffer, capacity, count);
  if (result != Ok) return result;
  return decryption_->Decrypt(buffer, *count) ? Ok : InternalError;
}

void AesDecryption::Rewind() {
  section_.Rewind();
  decryption_->Rewind();
}

}  // namespace kolvane
