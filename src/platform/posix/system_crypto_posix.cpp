// The cryptographic primitives from OpenSSL's libcrypto (3.0 interfaces).
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <climits>
#include <new>

#include "platform/system_crypto.h"

namespace kolvane::platform::crypto {

bool Available() { return true; }

bool Pbkdf2HmacSha1(const void* password, size_t passwordLength, const void* salt,
                    size_t saltLength, uint32_t iterations, void* key, size_t keyLength) {
  // libcrypto takes these lengths and the iteration count as int, so larger values are refused
  // before the casts below could turn them negative.
  if (passwordLength > INT_MAX || saltLength > INT_MAX || keyLength > INT_MAX ||
      iterations == 0 || iterations > INT_MAX)
    return false;
  // An empty password is legal: libcrypto must see a pointer all the same.
  static const char empty = 0;
  const char* passwordBytes = passwordLength > 0 ? static_cast<const char*>(password) : &empty;
  return PKCS5_PBKDF2_HMAC_SHA1(passwordBytes, static_cast<int>(passwordLength),
                                static_cast<const unsigned char*>(salt),
                                static_cast<int>(saltLength), static_cast<int>(iterations),
                                static_cast<int>(keyLength),
                                static_cast<unsigned char*>(key)) == 1;
}

// The context is created from the fetched mac. Either pointer can still be null when Begin fails
// partway, which the free functions accept.
struct HmacSha1::State {
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* context = nullptr;
};

HmacSha1::~HmacSha1() { Release(); }

// Clearing state_ makes a second call harmless: Finish releases, and the destructor then finds
// nothing left to free.
void HmacSha1::Release() {
  if (state_ == nullptr) return;
  EVP_MAC_CTX_free(state_->context);  // cleanses the keyed state
  EVP_MAC_free(state_->mac);
  delete state_;
  state_ = nullptr;
}

// Starts a new code, dropping any unfinished one. After a failure state_ is null, so Update and
// Finish return false until a later Begin succeeds.
bool HmacSha1::Begin(const void* key, size_t keyLength) {
  Release();
  state_ = new (std::nothrow) State;
  if (state_ == nullptr) return false;
  state_->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (state_->mac != nullptr) state_->context = EVP_MAC_CTX_new(state_->mac);
  // A writable array, since the parameter constructor takes a non-const char pointer; the length 0
  // passed with it means "use strlen".
  char digest[] = "SHA1";
  OSSL_PARAM parameters[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
  // A failed fetch leaves the context null too, so this one test covers both allocations.
  if (state_->context == nullptr ||
      EVP_MAC_init(state_->context, static_cast<const unsigned char*>(key), keyLength,
                   parameters) != 1) {
    Release();
    return false;
  }
  return true;
}

// An empty piece succeeds without reaching libcrypto, so `bytes` may be null then.
bool HmacSha1::Update(const void* bytes, size_t length) {
  if (state_ == nullptr) return false;
  return length == 0 ||
         EVP_MAC_update(state_->context, static_cast<const unsigned char*>(bytes), length) == 1;
}

// Ends the computation whether or not it succeeds: the keyed state is gone afterwards, and another
// code needs a new Begin.
bool HmacSha1::Finish(unsigned char code[Sha1Size]) {
  if (state_ == nullptr) return false;
  size_t written = 0;
  bool done = EVP_MAC_final(state_->context, code, &written, Sha1Size) == 1 &&
              written == Sha1Size;
  Release();
  return done;
}

struct AesBlockCipher::State {
  EVP_CIPHER_CTX* context = nullptr;
};

AesBlockCipher::~AesBlockCipher() { End(); }

void AesBlockCipher::End() {
  if (state_ == nullptr) return;
  EVP_CIPHER_CTX_free(state_->context);  // cleanses the key schedule
  delete state_;
  state_ = nullptr;
}

bool AesBlockCipher::Begin(const void* key, size_t keyLength) {
  End();
  // The key length in bytes picks the variant: 32 gives AES-256, while 20 matches none and fails
  // with the old key already dropped. ECB encrypts each block independently, so any chaining or
  // counter is up to the caller.
  const EVP_CIPHER* cipher = keyLength == 16   ? EVP_aes_128_ecb()
                             : keyLength == 24 ? EVP_aes_192_ecb()
                             : keyLength == 32 ? EVP_aes_256_ecb()
                                               : nullptr;
  if (cipher == nullptr) return false;
  state_ = new (std::nothrow) State;
  if (state_ == nullptr) return false;
  state_->context = EVP_CIPHER_CTX_new();
  if (state_->context == nullptr ||
      EVP_EncryptInit_ex(state_->context, cipher, nullptr,
                         static_cast<const unsigned char*>(key), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(state_->context, 0) != 1) {
    End();
    return false;
  }
  return true;
}

bool AesBlockCipher::EncryptBlocks(const unsigned char* in, unsigned char* out,
                                   size_t blockCount) {
  if (state_ == nullptr) return false;
  // Whole blocks without padding: libcrypto keeps nothing back between calls.
  constexpr size_t MaxBlocksPerCall = (INT_MAX / AesBlockSize) & ~size_t{0xff};
  // libcrypto takes an int byte length, so large inputs go in slices. With 16-byte blocks the
  // limit is 134217472 blocks, or 2147479552 bytes, just under INT_MAX; 300000000 blocks take
  // three calls.
  while (blockCount > 0) {
    size_t blocks = blockCount < MaxBlocksPerCall ? blockCount : MaxBlocksPerCall;
    int length = static_cast<int>(blocks * AesBlockSize);
    int written = 0;
    // On failure, slices finished earlier stay in the output, so false means its contents are
    // incomplete.
    if (EVP_EncryptUpdate(state_->context, out, &written, in, length) != 1 || written != length)
      return false;
    in += length;
    out += length;
    blockCount -= blocks;
  }
  return true;
}

}  // namespace kolvane::platform::crypto
