// The system's cryptographic primitives, behind one narrow seam: PBKDF2 with HMAC-SHA1,
// HMAC-SHA1 over a stream of bytes, and AES block encryption (the caller forms the counter
// blocks of its own mode). OpenSSL's libcrypto serves on POSIX, CNG (bcrypt.dll) on Windows;
// a build without them (the POSIX self-extractor stub, linked statically) has the same calls,
// which fail, and Available() says so. Key material held here is wiped when it is released.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kolvane::platform::crypto {

inline constexpr size_t Sha1Size = 20;
inline constexpr size_t AesBlockSize = 16;

// false in a build without the primitives: every call below then fails.
bool Available();

// PBKDF2 (RFC 8018) with HMAC-SHA1: `keyLength` bytes derived from the password and salt.
bool Pbkdf2HmacSha1(const void* password, size_t passwordLength, const void* salt,
                    size_t saltLength, uint32_t iterations, void* key, size_t keyLength);

// HMAC-SHA1 of the bytes given to Update since Begin.
class HmacSha1 {
 public:
  HmacSha1() = default;
  ~HmacSha1();
  HmacSha1(const HmacSha1&) = delete;
  HmacSha1& operator=(const HmacSha1&) = delete;

  bool Begin(const void* key, size_t keyLength);
  bool Update(const void* bytes, size_t length);
  // The code of everything given since Begin; the object must be begun again after it.
  bool Finish(unsigned char code[Sha1Size]);

 private:
  struct State;
  void Release();
  State* state_ = nullptr;
};

// AES encryption of whole 16-byte blocks, each on its own (ECB), with a 16, 24 or 32-byte key.
class AesBlockCipher {
 public:
  AesBlockCipher() = default;
  ~AesBlockCipher();
  AesBlockCipher(const AesBlockCipher&) = delete;
  AesBlockCipher& operator=(const AesBlockCipher&) = delete;

  bool Begin(const void* key, size_t keyLength);
  // `in` and `out` hold blockCount blocks; they may be the same buffer.
  bool EncryptBlocks(const unsigned char* in, unsigned char* out, size_t blockCount);
  // Forgets the key; Begin may follow.
  void End();

 private:
  struct State;
  State* state_ = nullptr;
};

}  // namespace kolvane::platform::crypto
