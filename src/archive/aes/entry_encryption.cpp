/*
 * Turns a password and plain bytes into an entry's head, encrypted data and closing code. Begin
 * keys the cipher and the code from one derivation, Encrypt passes each piece through both, and
 * Finish closes both. Pieces must arrive in file order, since both carry state from call to call.
 */
#include "archive/aes/entry_encryption.h"

#include <cstring>

#include "archive/aes/aes_keys.h"
#include "platform/platform.h"

namespace kolvane::aes {

bool EntryEncryption::Begin(const char* password, Strength strength,
                            unsigned char head[MaxSaltSize + VerifierSize], size_t* headLength) {
  const size_t saltSize = SaltSize(strength);
  if (!platform::crypto::Available() || !platform::FillRandom(head, saltSize)) return false;
  EntryKeys keys;
  if (!DeriveEntryKeys(password, strength, head, &keys) ||
      !counter_.Begin(keys.encryption, keys.KeyLength()) ||
      !code_.Begin(keys.authentication, keys.KeyLength()))
    return false;
  memcpy(head + saltSize, keys.verifier, VerifierSize);
  *headLength = saltSize + VerifierSize;
  return true;
}

bool EntryEncryption::Encrypt(unsigned char* bytes, size_t length) {
  // Encrypting first makes the code cover the encrypted bytes, so a reader can check them before
  // decrypting.
  return counter_.Apply(bytes, length) && code_.Update(bytes, length);
}

bool EntryEncryption::Finish(unsigned char code[AuthenticationCodeSize]) {
  unsigned char full[platform::crypto::Sha1Size];
  const bool done = code_.Finish(full);
  memcpy(code, full, AuthenticationCodeSize);
  platform::WipeSecret(full, sizeof full);
  counter_.End();
  return done;
}

}  // namespace kolvane::aes
