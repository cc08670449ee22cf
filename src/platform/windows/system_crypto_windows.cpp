// The cryptographic primitives from CNG (bcrypt.dll), part of every Windows since 7.
#include <windows.h>
#include <bcrypt.h>

#include <climits>
#include <new>

#include "platform/system_crypto.h"

namespace kolvane::platform::crypto {

namespace {

// NTSTATUS is signed: success and informational codes are zero or above, warnings and errors
// negative.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// An algorithm provider for the life of one object.
class Provider {
 public:
  // A constructor cannot return failure, so a null handle stands for it and users check get()
  // before going on.
  Provider(LPCWSTR algorithm, ULONG flags) {
    if (!Succeeded(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, flags)))
      handle_ = nullptr;
  }
  ~Provider() {
    if (handle_ != nullptr) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  // A copy would close the same handle a second time.
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

}  // namespace

bool Available() { return true; }

// CNG takes 32-bit lengths while size_t may have 64 bits: a length of 2^32 + 8 would be cut to 8
// and derive a key from the wrong bytes, so such lengths are refused.
bool Pbkdf2HmacSha1(const void* password, size_t passwordLength, const void* salt,
                    size_t saltLength, uint32_t iterations, void* key, size_t keyLength) {
  if (passwordLength > ULONG_MAX || saltLength > ULONG_MAX || keyLength > ULONG_MAX ||
      iterations == 0)
    return false;
  Provider provider(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  if (provider.get() == nullptr) return false;
  return Succeeded(BCryptDeriveKeyPBKDF2(
      provider.get(), static_cast<PUCHAR>(const_cast<void*>(password)),
      static_cast<ULONG>(passwordLength), static_cast<PUCHAR>(const_cast<void*>(salt)),
      static_cast<ULONG>(saltLength), iterations, static_cast<PUCHAR>(key),
      static_cast<ULONG>(keyLength), 0));
}

struct HmacSha1::State {
  Provider provider{BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG};
  BCRYPT_HASH_HANDLE hash = nullptr;
};

HmacSha1::~HmacSha1() { Release(); }

// The hash goes before the state, whose Provider member closes the algorithm it was made from.
// Calling this with nothing begun does nothing.
void HmacSha1::Release() {
  if (state_ == nullptr) return;
  if (state_->hash != nullptr) BCryptDestroyHash(state_->hash);
  delete state_;
  state_ = nullptr;
}

// Drops any unfinished code first, so one object can serve many messages in turn. After a failure
// no state is left, and Update and Finish return false.
bool HmacSha1::Begin(const void* key, size_t keyLength) {
  Release();
  if (keyLength > ULONG_MAX) return false;
  state_ = new (std::nothrow) State;
  if (state_ == nullptr) return false;
  // With no object buffer given, CNG allocates the hash object itself and frees it with it.
  if (state_->provider.get() == nullptr ||
      !Succeeded(BCryptCreateHash(state_->provider.get(), &state_->hash, nullptr, 0,
                                  static_cast<PUCHAR>(const_cast<void*>(key)),
                                  static_cast<ULONG>(keyLength), 0))) {
    // A failed call made no hash, so Release must not destroy whatever the handle holds.
    state_->hash = nullptr;
    Release();
    return false;
  }
  return true;
}

bool HmacSha1::Update(const void* bytes, size_t length) {
  if (state_ == nullptr) return false;
  auto* data = static_cast<PUCHAR>(const_cast<void*>(bytes));
  while (length > 0) {
    // Pieces of at most 1 GiB fit a ULONG: 2.5 GiB goes in as 1, 1 and 0.5 GiB, with the same code
    // as in a single call.
    ULONG chunk = length > 0x40000000 ? 0x40000000 : static_cast<ULONG>(length);
    if (!Succeeded(BCryptHashData(state_->hash, data, chunk, 0))) return false;
    data += chunk;
    length -= chunk;
  }
  return true;
}

// Ends the message whether or not it succeeds, since a finished CNG hash takes no more data;
// another code needs a new Begin.
bool HmacSha1::Finish(unsigned char code[Sha1Size]) {
  if (state_ == nullptr) return false;
  bool done = Succeeded(BCryptFinishHash(state_->hash, code, Sha1Size, 0));
  Release();
  return done;
}

struct AesBlockCipher::State {
  Provider provider{BCRYPT_AES_ALGORITHM, 0};
  BCRYPT_KEY_HANDLE key = nullptr;
};

AesBlockCipher::~AesBlockCipher() { End(); }

// As with the hash, the key is destroyed before its provider closes.
void AesBlockCipher::End() {
  if (state_ == nullptr) return;
  if (state_->key != nullptr) BCryptDestroyKey(state_->key);
  delete state_;
  state_ = nullptr;
}

// Takes only the AES key sizes, 128, 192 and 256 bits. A second Begin replaces the earlier key.
bool AesBlockCipher::Begin(const void* key, size_t keyLength) {
  End();
  if (keyLength != 16 && keyLength != 24 && keyLength != 32) return false;
  state_ = new (std::nothrow) State;
  if (state_ == nullptr) return false;
  // The mode is set on the provider before the key is generated, because the key takes it over
  // from there. With ECB each block is encrypted on its own, without an IV, so splitting the input
  // between calls does not change the result.
  wchar_t mode[] = BCRYPT_CHAIN_MODE_ECB;
  if (state_->provider.get() == nullptr ||
      !Succeeded(BCryptSetProperty(state_->provider.get(), BCRYPT_CHAINING_MODE,
                                   reinterpret_cast<PUCHAR>(mode), sizeof mode, 0)) ||
      !Succeeded(BCryptGenerateSymmetricKey(state_->provider.get(), &state_->key, nullptr, 0,
                                            static_cast<PUCHAR>(const_cast<void*>(key)),
                                            static_cast<ULONG>(keyLength), 0))) {
    state_->key = nullptr;
    End();
    return false;
  }
  return true;
}

bool AesBlockCipher::EncryptBlocks(const unsigned char* in, unsigned char* out,
                                   size_t blockCount) {
  if (state_ == nullptr) return false;
  constexpr size_t MaxBlocksPerCall = 0x4000000;  // 1 GiB
  while (blockCount > 0) {
    // For 100,000,000 blocks the first call takes 67,108,864 and the second the remaining
    // 32,891,136. Zero blocks succeed without a call.
    size_t blocks = blockCount < MaxBlocksPerCall ? blockCount : MaxBlocksPerCall;
    ULONG length = static_cast<ULONG>(blocks * AesBlockSize);
    ULONG written = 0;
    // No padding flag is given, so whole blocks go in and equally many bytes must come out;
    // another count is a failure. Output of earlier rounds then stays in `out`.
    if (!Succeeded(BCryptEncrypt(state_->key, const_cast<PUCHAR>(in), length, nullptr,
                                 nullptr, 0, out, length, &written, 0)) ||
        written != length)
      return false;
    in += length;
    out += length;
    blockCount -= blocks;
  }
  return true;
}

}  // namespace kolvane::platform::crypto
