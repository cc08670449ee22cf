#include "archive/read/crypt_keys.h"

#include <array>

#include "archive/stored_text.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

// The reflected CRC-32 table (polynomial 0xEDB88320), built at compile time.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

inline uint32_t CrcStep(uint32_t key, uint8_t byte) {
  return kCrcTable[(key ^ byte) & 0xff] ^ (key >> 8);
}

}  // namespace

CryptKeys::~CryptKeys() { platform::WipeSecret(this, sizeof *this); }

void CryptKeys::InitKeys(const char* password) {
  key0 = 0x12345678;
  key1 = 0x23456789;
  key2 = 0x34567890;
  // The bytes of the code page when it holds every character (as archivers of the system
  // use), else UTF-8 (as they use for the rest), so that no two passwords give one key.
  std::string bytes = StoreUnflaggedText(password != nullptr ? password : "");
  platform::WipeOnExit wipe(bytes);
  for (char c : bytes) UpdateKeys(static_cast<uint8_t>(c));
}

uint8_t CryptKeys::UpdateKeys(uint8_t plain) {
  // The order matters: the new key0 feeds key1, whose new top byte feeds key2.
  key0 = CrcStep(key0, plain);
  key1 = (key1 + (key0 & 0xff)) * 134775813u + 1;
  key2 = CrcStep(key2, static_cast<uint8_t>(key1 >> 24));
  return plain;
}

uint8_t CryptKeys::DecryptByte() const {
  // At most 65535 * 65534 = 4294770690, so the product fits in 32 bits.
  uint32_t t = (key2 | 2) & 0xffff;
  return static_cast<uint8_t>(((t * (t ^ 1)) >> 8) & 0xff);
}

bool MakeEncryptionHeader(CryptKeys& keys, const char* password, uint32_t crc,
                          unsigned char header[12]) {
  // The filler comes from the system's cryptographic source; its values carry no meaning
  // for readers, but predictable ones would weaken the cipher further.
  unsigned char filler[10];
  // Drawn before InitKeys, so a failure leaves the keys untouched.
  if (!platform::FillRandom(filler, sizeof filler)) return false;
  keys.InitKeys(password);
  for (int i = 0; i < 10; ++i) header[i] = keys.EncodeByte(filler[i]);
  header[10] = keys.EncodeByte(static_cast<uint8_t>((crc >> 16) & 0xff));
  header[11] = keys.EncodeByte(static_cast<uint8_t>(crc >> 24));
  return true;
}

bool WriteEncryptionHeader(CryptKeys& keys, const char* password, uint32_t crc, FILE* stream) {
  unsigned char header[12];
  if (!MakeEncryptionHeader(keys, password, crc, header)) return false;
  return fwrite(header, 1, sizeof header, stream) == sizeof header;
}

}  // namespace kolvane
