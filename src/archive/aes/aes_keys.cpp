/*
 * Stretches a password and salt into one run of bytes, cuts it into the three keys of an entry,
 * and wipes key material once it is no longer needed.
 */
#include "archive/aes/aes_keys.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/system_crypto.h"

namespace kolvane::aes {

EntryKeys::~EntryKeys() {
  platform::WipeSecret(encryption, sizeof encryption);
  platform::WipeSecret(authentication, sizeof authentication);
  platform::WipeSecret(verifier, sizeof verifier);
}

bool DeriveEntryKeys(const char* password, Strength strength, const unsigned char* salt,
                     EntryKeys* keys) {
  const size_t keyLength = KeySize(strength);
  // Sized for the longest key; AES-128 uses only 34 of the 66 bytes: 0-15 encryption, 16-31
  // authentication, 32-33 verifier.
  unsigned char derived[2 * MaxKeySize + VerifierSize];
  const size_t derivedLength = 2 * keyLength + VerifierSize;
  bool done = platform::crypto::Pbkdf2HmacSha1(password, strlen(password), salt,
                                               SaltSize(strength), KeyIterations, derived,
                                               derivedLength);
  if (done) {
    keys->strength = strength;
    memcpy(keys->encryption, derived, keyLength);
    memcpy(keys->authentication, derived + keyLength, keyLength);
    memcpy(keys->verifier, derived + 2 * keyLength, VerifierSize);
  }
  // Wiped on failure too, when keys has been left unchanged.
  platform::WipeSecret(derived, sizeof derived);
  return done;
}

}  // namespace kolvane::aes
