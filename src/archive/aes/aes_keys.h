// The keys of one AES-encrypted entry, derived from the password and the entry's salt.
#pragma once

#include <cstddef>

#include "archive/aes/aes_format.h"

namespace kolvane::aes {

struct EntryKeys {
  Strength strength = Strength::Aes256;
  unsigned char encryption[MaxKeySize] = {};
  unsigned char authentication[MaxKeySize] = {};
  unsigned char verifier[VerifierSize] = {};

  EntryKeys() = default;
  EntryKeys(const EntryKeys&) = delete;
  EntryKeys& operator=(const EntryKeys&) = delete;
  ~EntryKeys();  // wipes the keys

  size_t KeyLength() const { return KeySize(strength); }
};

// PBKDF2-HMAC-SHA1 over the password's bytes (up to its NUL) and the salt (SaltSize bytes),
// 1,000 iterations, 2 x key length + 2 bytes: encryption key, authentication key, verifier.
// false when the system's primitives are missing or fail.
bool DeriveEntryKeys(const char* password, Strength strength, const unsigned char* salt,
                     EntryKeys* keys);

}  // namespace kolvane::aes
