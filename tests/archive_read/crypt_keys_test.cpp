// The traditional cipher's key schedule and encryption header.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>

#include "archive/read/crypt_keys.h"

namespace kolvane {
namespace {

TEST(CryptKeysTest, InitialKeys) {
  CryptKeys keys;
  keys.InitKeys("");
  EXPECT_EQ(keys.key0, 0x12345678u);
  EXPECT_EQ(keys.key1, 0x23456789u);
  EXPECT_EQ(keys.key2, 0x34567890u);
  EXPECT_EQ(keys.DecryptByte(), 0xab);
  EXPECT_EQ(keys.DecryptByte(), 0xab);  // no side effect
}

// Keys that go (an entry's cipher state when the entry is closed, a writer's when it is
// done) leave zeros where they were, not the password's derivation.
TEST(CryptKeysTest, KeysThatGoAreWiped) {
  alignas(CryptKeys) unsigned char storage[sizeof(CryptKeys)];
  CryptKeys* keys = new (storage) CryptKeys;
  keys->InitKeys("secret");
  keys->DecodeByte(0x5a);
  ASSERT_TRUE(std::any_of(storage, storage + sizeof storage, [](unsigned char b) { return b != 0; }));
  keys->~CryptKeys();
  EXPECT_TRUE(std::all_of(storage, storage + sizeof storage, [](unsigned char b) { return b == 0; }));
}

TEST(CryptKeysTest, EncodeThenDecode) {
  std::string plain;
  for (int i = 0; i < 1000; ++i) plain += static_cast<char>(i * 37);
  CryptKeys encoder;
  encoder.InitKeys("p\xe9ss");
  std::string cipher;
  for (char c : plain) cipher += static_cast<char>(encoder.EncodeByte(static_cast<uint8_t>(c)));
  EXPECT_NE(cipher, plain);
  CryptKeys decoder;
  decoder.InitKeys("p\xe9ss");
  std::string decoded;
  for (char c : cipher) decoded += static_cast<char>(decoder.DecodeByte(static_cast<uint8_t>(c)));
  EXPECT_EQ(decoded, plain);
}

// A password byte above 0x7f enters as its unsigned value: the same keys as a table-driven
// CRC step with 0xe9 gives, and not those of 0xffffffe9.
TEST(CryptKeysTest, HighPasswordBytes) {
  CryptKeys high;
  high.InitKeys("\xe9");
  CryptKeys byHand;
  byHand.InitKeys("");
  byHand.UpdateKeys(0xe9);
  EXPECT_EQ(high.key0, byHand.key0);
  EXPECT_EQ(high.key1, byHand.key1);
  EXPECT_EQ(high.key2, byHand.key2);
}

TEST(CryptKeysTest, EncryptionHeader) {
  const uint32_t crc = 0xa1b2c3d4;
  unsigned char first[12];
  unsigned char second[12];
  CryptKeys writer;
  ASSERT_TRUE(MakeEncryptionHeader(writer, "pw", crc, first));
  CryptKeys other;
  ASSERT_TRUE(MakeEncryptionHeader(other, "pw", crc, second));
  EXPECT_NE(std::string(first, first + 10), std::string(second, second + 10));

  CryptKeys reader;
  reader.InitKeys("pw");
  uint8_t decoded[12];
  for (int i = 0; i < 12; ++i) decoded[i] = reader.DecodeByte(first[i]);
  EXPECT_EQ(decoded[10], 0xb2);
  EXPECT_EQ(decoded[11], 0xa1);
  // Both sides now stand at the same key state for the data.
  EXPECT_EQ(reader.key0, writer.key0);
  EXPECT_EQ(reader.key1, writer.key1);
  EXPECT_EQ(reader.key2, writer.key2);
}

}  // namespace
}  // namespace kolvane
