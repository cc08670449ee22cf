/*
 * Decrypts one AES entry and checks its authentication code twice. Open reads the salt, verifier
 * and stored code, derives the keys and runs the code over the whole of the encrypted data before
 * anything is decrypted. Decrypt then takes the encrypted bytes in order, feeding a second run of
 * the code, and Authentic compares that run with the stored code at the end. Rewind starts the
 * second pass again from the first byte.
 */
#include "archive/aes/entry_decryption.h"

#include <cstring>
#include <memory>
#include <new>

#include "archive/aes/aes_keys.h"
#include "platform/platform.h"

namespace kolvane::aes {

namespace {
constexpr size_t CheckBlockSize = 1 << 16;
}

// Looks at every byte instead of stopping at the first difference, so the time taken does not tell
// where the codes part.
bool SameCode(const unsigned char* first, const unsigned char* second, size_t length) {
  unsigned char difference = 0;
  for (size_t i = 0; i < length; ++i) difference |= static_cast<unsigned char>(first[i] ^ second[i]);
  return difference == 0;
}

EntryDecryption::~EntryDecryption() {
  platform::WipeSecret(authenticationKey_, sizeof authenticationKey_);
}

bool EntryDecryption::BeginCode() {
  decrypted_ = 0;
  codeFailed_ = !code_.Begin(authenticationKey_, keyLength_);
  return !codeFailed_;
}

// The file is kept for Authentic to read from, so it must stay open until then; this class does
// not close it.
ArchiveResult EntryDecryption::Open(FILE* file, uint64_t start, uint64_t storedSize,
                                    Strength strength, const char* password) {
  if (password == nullptr || *password == '\0') return NoPassword;
  if (!platform::crypto::Available()) return EncryptionUnavailable;
  file_ = file;
  const size_t saltSize = SaltSize(strength);
  // Keeps the subtraction for dataSize_ from wrapping. AES-256 adds 16 + 2 + 10 = 28 bytes, so a
  // stored size of 28 is an entry with no data.
  if (storedSize < Overhead(strength)) return BadArchive;
  unsigned char head[MaxSaltSize + VerifierSize];
  if (platform::ReadAt(file, start, head, saltSize + VerifierSize) !=
      static_cast<int64_t>(saltSize + VerifierSize))
    return IoError;
  dataPosition_ = start + saltSize + VerifierSize;
  dataSize_ = storedSize - Overhead(strength);
  if (platform::ReadAt(file, dataPosition_ + dataSize_, storedCode_, AuthenticationCodeSize) !=
      static_cast<int64_t>(AuthenticationCodeSize))
    return IoError;

  EntryKeys keys;
  if (!DeriveEntryKeys(password, strength, head, &keys)) return InternalError;
  // Two bytes let about one wrong password in 65536 through; the full code below then reports
  // AuthenticationFailed instead.
  if (!SameCode(keys.verifier, head + saltSize, VerifierSize)) return WrongPassword;
  keyLength_ = keys.KeyLength();
  memcpy(authenticationKey_, keys.authentication, keyLength_);

  // The first pass: the code over all of the encrypted data, straight from the file.
  if (!BeginCode()) return InternalError;
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[CheckBlockSize]);
  if (!block) return InternalError;
  for (uint64_t done = 0; done < dataSize_;) {
    const size_t want = dataSize_ - done < CheckBlockSize ? static_cast<size_t>(dataSize_ - done)
                                                          : CheckBlockSize;
    if (platform::ReadAt(file, dataPosition_ + done, block.get(), want) !=
        static_cast<int64_t>(want))
      return IoError;
    if (!code_.Update(block.get(), want)) return InternalError;
    done += want;
  }
  unsigned char computed[platform::crypto::Sha1Size];
  if (!code_.Finish(computed)) return InternalError;
  if (!SameCode(computed, storedCode_, AuthenticationCodeSize)) return AuthenticationFailed;

  // Finish ended the first run of the code, so a fresh one is begun for the bytes that Decrypt
  // will see.
  if (!counter_.Begin(keys.encryption, keyLength_) || !BeginCode()) return InternalError;
  return Ok;
}

bool EntryDecryption::Decrypt(unsigned char* bytes, size_t length) {
  // The code covers the encrypted bytes, so it must take them before Apply overwrites them in
  // place.
  if (!codeFailed_ && !code_.Update(bytes, length)) codeFailed_ = true;
  decrypted_ += length;
  return counter_.Apply(bytes, length);
}

void EntryDecryption::Rewind() {
  counter_.Restart();
  // A failure here is remembered in codeFailed_ and makes Authentic return false.
  BeginCode();
}

bool EntryDecryption::Authentic() {
  if (codeFailed_) return false;
  codeFailed_ = true;  // finished: a second call cannot vouch for anything
  // Data that the decoder did not take (after the end of its stream) counts all the same.
  unsigned char block[4096];
  // If the decoder stopped after 900 of 1000 bytes, the last 100 are read from the file and added
  // to the code, without being decrypted.
  while (decrypted_ < dataSize_) {
    const size_t want = dataSize_ - decrypted_ < sizeof block
                            ? static_cast<size_t>(dataSize_ - decrypted_)
                            : sizeof block;
    if (platform::ReadAt(file_, dataPosition_ + decrypted_, block, want) !=
            static_cast<int64_t>(want) ||
        !code_.Update(block, want))
      return false;
    decrypted_ += want;
  }
  unsigned char computed[platform::crypto::Sha1Size];
  return code_.Finish(computed) && SameCode(computed, storedCode_, AuthenticationCodeSize);
}

}  // namespace kolvane::aes
