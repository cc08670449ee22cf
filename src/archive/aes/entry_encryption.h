// Writing one AES-encrypted entry: a fresh random salt, the keys from the password, the
// verifier after the salt, then the data encrypted in counter mode with the authentication
// code computed over it as it goes, for the 10 bytes that end the entry's data.
#pragma once

#include <cstddef>

#include "archive/aes/aes_format.h"
#include "archive/aes/counter_mode.h"
#include "platform/system_crypto.h"

namespace kolvane::aes {

class EntryEncryption {
 public:
  // Fills `head` with the salt and the verifier (*headLength bytes, to be written before the
  // data). false without randomness or primitives.
  bool Begin(const char* password, Strength strength,
             unsigned char head[MaxSaltSize + VerifierSize], size_t* headLength);
  // Encrypts the next bytes of the (compressed) data in place.
  bool Encrypt(unsigned char* bytes, size_t length);
  // The authentication code of all the data encrypted since Begin.
  bool Finish(unsigned char code[AuthenticationCodeSize]);

 private:
  CounterMode counter_;
  platform::crypto::HmacSha1 code_;
};

}  // namespace kolvane::aes
