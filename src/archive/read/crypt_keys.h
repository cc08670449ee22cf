// The traditional PKWARE stream cipher. One CryptKeys value belongs to one stream (an entry
// being read, or one encryption pass), never to the process.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kolvane {

struct CryptKeys {
  uint32_t key0 = 0;
  uint32_t key1 = 0;
  uint32_t key2 = 0;

  CryptKeys() = default;
  CryptKeys(const CryptKeys&) = default;
  CryptKeys& operator=(const CryptKeys&) = default;
  // The keys are derived from the password and decrypt what it protects: wiped when done.
  ~CryptKeys();

  void InitKeys(const char* password);
  uint8_t UpdateKeys(uint8_t plain);
  uint8_t DecryptByte() const;
  uint8_t DecodeByte(uint8_t cipher) {
    uint8_t plain = static_cast<uint8_t>(cipher ^ DecryptByte());
    UpdateKeys(plain);
    return plain;
  }
  uint8_t EncodeByte(uint8_t plain) {
    uint8_t keystream = DecryptByte();
    UpdateKeys(plain);
    return static_cast<uint8_t>(plain ^ keystream);
  }
};

// Makes the 12-byte encryption header for an entry whose uncompressed data has CRC-32 `crc`:
// ten random filler bytes, then bits 16-23 and 24-31 of the CRC, all encoded. Leaves `keys`
// ready to encode the entry's first data byte. false when no random bytes could be had.
bool MakeEncryptionHeader(CryptKeys& keys, const char* password, uint32_t crc,
                          unsigned char header[12]);
// The same header written to `stream`; false on a failed write or no randomness.
bool WriteEncryptionHeader(CryptKeys& keys, const char* password, uint32_t crc, FILE* stream);

}  // namespace kolvane
