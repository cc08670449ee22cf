// The pieces of the AES entry format: the 0x9901 extra block as readers meet it, and the
// counter mode with its little-endian counter from 1, applied in pieces of any size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/aes/aes_format.h"
#include "archive/aes/aes_keys.h"
#include "archive/aes/counter_mode.h"
#include "platform/system_crypto.h"

namespace kolvane::aes {
namespace {

// Takes the length from the string, so the zero bytes inside a block survive as long as the caller
// built the string with an explicit length.
std::vector<unsigned char> Block(std::string bytes) {
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

TEST(AesFormat, ExtraBlockIsReadOnlyWhenWhole) {
  // id 0x9901, size 7, version, "AE", strength, method.
  const std::string ae2Deflate("\x01\x99\x07\x00\x02\x00" "AE" "\x03\x08\x00", 11);
  // The literal is split around "AE" because a hex escape takes every hex digit after it, and A
  // and E are hex digits. The length 11 is given because the text holds zero bytes.
  const std::string ae1Stored("\x01\x99\x07\x00\x01\x00" "AE" "\x01\x00\x00", 11);
  // Id 0x000a with size 4, both little-endian, then four bytes of data: the AES block behind it
  // starts at offset 8, and is found only by stepping over this one.
  const std::string before("\x0a\x00\x04\x00" "abcd", 8);  // another block first
  struct Case {
    std::string field;
    ExtraStatus status;
    // Version, strength and method are compared only when the status is Found; in the other rows
    // they are fillers.
    uint16_t version;
    Strength strength;
    uint16_t method;
  };
  // A block whose declared size runs past the field counts as Missing: cut to 10 bytes, it
  // declares 7 but has 6 left. A whole block with the wrong size or letters is Malformed, while
  // version 3 or strength 4 in a well-formed block is Unknown.
  const Case cases[] = {
      {ae2Deflate, ExtraStatus::Found, 2, Strength::Aes256, 8},
      {before + ae1Stored, ExtraStatus::Found, 1, Strength::Aes128, 0},
      {before, ExtraStatus::Missing, 0, Strength::Aes256, 0},
      {ae2Deflate.substr(0, 10), ExtraStatus::Missing, 0, Strength::Aes256, 0},  // cut short
      {std::string("\x01\x99\x06\x00\x02\x00" "AE" "\x03\x08", 10), ExtraStatus::Malformed, 0,
       Strength::Aes256, 0},
      {std::string("\x01\x99\x07\x00\x02\x00" "XY" "\x03\x08\x00", 11), ExtraStatus::Malformed,
       0, Strength::Aes256, 0},
      {std::string("\x01\x99\x07\x00\x03\x00" "AE" "\x03\x08\x00", 11), ExtraStatus::Unknown, 0,
       Strength::Aes256, 0},
      {std::string("\x01\x99\x07\x00\x02\x00" "AE" "\x04\x08\x00", 11), ExtraStatus::Unknown, 0,
       Strength::Aes256, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field.size());
    std::vector<unsigned char> field = Block(c.field);
    ExtraInfo info;
    // Neither expected version is 0, so a Found result that left the version unset would fail
    // below.
    info.version = 0;
    ASSERT_EQ(ReadExtra(field.data(), field.size(), &info), c.status);
    if (c.status != ExtraStatus::Found) continue;
    EXPECT_EQ(info.version, c.version);
    EXPECT_EQ(info.strength, c.strength);
    EXPECT_EQ(info.method, c.method);
    unsigned char filled[ExtraBlockSize];
    FillExtra(info, filled);
    // The AES block comes last in both Found fields, so the rebuilt block must equal the field's
    // tail, for the 19-byte field the bytes from offset 8 on.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(filled), sizeof filled),
              c.field.substr(c.field.size() - ExtraBlockSize));
  }
}

TEST(AesFormat, SizesFollowTheStrength) {
  EXPECT_EQ(KeySize(Strength::Aes128), 16u);
  EXPECT_EQ(KeySize(Strength::Aes256), 32u);
  EXPECT_EQ(SaltSize(Strength::Aes128), 8u);
  EXPECT_EQ(SaltSize(Strength::Aes192), 12u);
  EXPECT_EQ(SaltSize(Strength::Aes256), 16u);
  // 16 bytes of salt, 2 of verifier and 10 of authentication code.
  EXPECT_EQ(Overhead(Strength::Aes256), 28u);
}

TEST(AesCounterMode, KeystreamIsTheCipherOfLittleEndianCountersFromOne) {
  unsigned char key[32];
  for (size_t i = 0; i < sizeof key; ++i) key[i] = static_cast<unsigned char>(0x40 + i);
  // The expected keystream: counters 1, 2, ... 600 as 16-byte little-endian blocks,
  // counter 256 and 257 carrying into the second byte.
  const size_t blocks = 600;
  std::vector<unsigned char> expected(blocks * 16, 0);
  for (size_t n = 1; n <= blocks; ++n) {
    expected[(n - 1) * 16] = static_cast<unsigned char>(n & 0xff);
    // Two bytes are enough for counters up to 600: 600 is 0x0258, stored as 58 02. The other 14
    // bytes stay zero.
    expected[(n - 1) * 16 + 1] = static_cast<unsigned char>(n >> 8);
  }
  platform::crypto::AesBlockCipher aes;
  ASSERT_TRUE(aes.Begin(key, sizeof key));
  ASSERT_TRUE(aes.EncryptBlocks(expected.data(), expected.data(), blocks));

  // Sizes 1 and 7 stop inside cipher blocks, so unused keystream must carry over to the next call;
  // 16 matches a block, 4095 stops one byte short of one, and 9600 is the whole stream at once.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{16}, size_t{4095}, size_t{9600}}) {
    SCOPED_TRACE(piece);
    CounterMode ctr;
    ASSERT_TRUE(ctr.Begin(key, sizeof key));
    // Applying the mode to zeros leaves the bare keystream, which can be compared directly.
    std::vector<unsigned char> stream(expected.size(), 0);
    for (size_t done = 0; done < stream.size(); done += piece) {
      size_t count = std::min(piece, stream.size() - done);
      ASSERT_TRUE(ctr.Apply(stream.data() + done, count));
    }
    EXPECT_EQ(stream, expected);
    // Restart gives the same stream from its first byte; applying twice gives the input.
    ctr.Restart();
    ASSERT_TRUE(ctr.Apply(stream.data(), stream.size()));
    EXPECT_EQ(stream, std::vector<unsigned char>(expected.size(), 0));
  }
}

TEST(AesKeys, KeysAndVerifierAreThePbkdf2OutputInOrder) {
  const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (Strength strength : {Strength::Aes128, Strength::Aes192, Strength::Aes256}) {
    SCOPED_TRACE(static_cast<int>(strength));
    EntryKeys keys;
    ASSERT_TRUE(DeriveEntryKeys("secret", strength, salt, &keys));
    const size_t length = KeySize(strength);
    std::vector<unsigned char> derived(2 * length + 2);
    // One derivation supplies both keys and the verifier, 66 bytes for Aes256: encryption key at
    // 0, authentication key at 32, verifier at 64. Shorter strengths use only the first 8 or 12
    // salt bytes.
    ASSERT_TRUE(platform::crypto::Pbkdf2HmacSha1("secret", 6, salt, SaltSize(strength), 1000,
                                                 derived.data(), derived.size()));
    EXPECT_EQ(std::vector<unsigned char>(keys.encryption, keys.encryption + length),
              std::vector<unsigned char>(derived.begin(), derived.begin() + length));
    EXPECT_EQ(std::vector<unsigned char>(keys.authentication, keys.authentication + length),
              std::vector<unsigned char>(derived.begin() + length, derived.begin() + 2 * length));
    EXPECT_EQ(keys.verifier[0], derived[2 * length]);
    EXPECT_EQ(keys.verifier[1], derived[2 * length + 1]);
  }
}

}  // namespace
}  // namespace kolvane::aes
