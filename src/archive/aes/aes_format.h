// The AES encryption of ZIP entries (AE-1 and AE-2): method 99 in both headers, with the
// real method, the key strength and the format's version in an extra block (id 0x9901).
// The stored data is the salt, a 2-byte password verifier, the data encrypted with AES in
// counter mode, then a 10-byte authentication code (HMAC-SHA1 of the encrypted data). The
// keys come from the password by PBKDF2-HMAC-SHA1: the encryption key, the authentication
// key of the same length, then the verifier.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kolvane::aes {

inline constexpr uint32_t MethodAes = 99;
inline constexpr uint16_t ExtraAes = 0x9901;
inline constexpr size_t ExtraDataSize = 7;  // version, vendor, strength, method
inline constexpr size_t ExtraBlockSize = 4 + ExtraDataSize;
inline constexpr uint16_t VendorId = 0x4541;  // "AE", little-endian
// AE-1 keeps the CRC-32 of the plain data; AE-2 stores 0 there, so that the CRC of a small
// entry cannot be used to guess its content, and the authentication code alone checks it.
inline constexpr uint16_t VersionAe1 = 1;
inline constexpr uint16_t VersionAe2 = 2;

// Readers that know the format need version 5.1 for it.
inline constexpr uint32_t VersionNeeded = 51;

inline constexpr uint32_t KeyIterations = 1000;
inline constexpr size_t VerifierSize = 2;
inline constexpr size_t AuthenticationCodeSize = 10;
inline constexpr size_t MaxKeySize = 32;
inline constexpr size_t MaxSaltSize = 16;

// Key strength 1, 2, 3: AES-128, AES-192, AES-256.
enum class Strength : uint8_t { Aes128 = 1, Aes192 = 2, Aes256 = 3 };

inline constexpr bool KnownStrength(unsigned value) { return value >= 1 && value <= 3; }
inline constexpr size_t KeySize(Strength strength) {
  return 8 + 8 * static_cast<size_t>(strength);  // 16, 24, 32
}
inline constexpr size_t SaltSize(Strength strength) {
  return 4 + 4 * static_cast<size_t>(strength);  // 8, 12, 16
}
// Bytes that the format adds to the compressed data: salt, verifier, authentication code.
inline constexpr size_t Overhead(Strength strength) {
  return SaltSize(strength) + VerifierSize + AuthenticationCodeSize;
}

// What the extra block says.
struct ExtraInfo {
  uint16_t version = VersionAe2;
  Strength strength = Strength::Aes256;
  uint16_t method = 0;  // the real compression method of the data
};

enum class ExtraStatus {
  Found,
  Missing,    // no 0x9901 block: the entry cannot be decrypted
  Malformed,  // a block of the wrong size or vendor
  Unknown,    // a version or strength that no writer uses
};

// Reads the 0x9901 block of an extra field.
ExtraStatus ReadExtra(const unsigned char* extra, size_t extraLength, ExtraInfo* info);
// The whole block, header included (ExtraBlockSize bytes).
void FillExtra(const ExtraInfo& info, unsigned char block[ExtraBlockSize]);

}  // namespace kolvane::aes
