// The cryptographic seam in a build that has no primitives to offer (the POSIX
// self-extractor stub, which links statically and would carry all of libcrypto otherwise):
// every call fails, and Available() lets callers name what is missing.
#include "platform/system_crypto.h"

namespace kolvane::platform::crypto {

bool Available() { return false; }

bool Pbkdf2HmacSha1(const void*, size_t, const void*, size_t, uint32_t, void*, size_t) {
  return false;
}

struct HmacSha1::State {};
HmacSha1::~HmacSha1() { Release(); }
void HmacSha1::Release() {
  delete state_;
  state_ = nullptr;
}
bool HmacSha1::Begin(const void*, size_t) { return false; }
bool HmacSha1::Update(const void*, size_t) { return false; }
bool HmacSha1::Finish(unsigned char*) { return false; }

struct AesBlockCipher::State {};
AesBlockCipher::~AesBlockCipher() { End(); }
void AesBlockCipher::End() {
  delete state_;
  state_ = nullptr;
}
bool AesBlockCipher::Begin(const void*, size_t) { return false; }
bool AesBlockCipher::EncryptBlocks(const unsigned char*, unsigned char*, size_t) { return false; }

}  // namespace kolvane::platform::crypto
