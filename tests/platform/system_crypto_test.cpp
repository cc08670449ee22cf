// The cryptographic primitives against their published vectors: PBKDF2-HMAC-SHA1 (RFC 6070),
// HMAC-SHA1 (RFC 2202) and AES (FIPS-197, appendix C), on whichever backend the build has.
#include "platform/system_crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kolvane::platform::crypto {
namespace {

// Writes two digits for each byte, high half first, so 0x0c gives "0c" and leading zeros survive.
// The bytes must be unsigned: a negative value shifted right would index before the table.
std::string Hex(const unsigned char* bytes, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// Reads two digits at a time. Testing i + 1 against the size avoids subtracting from an unsigned
// zero on empty text, and ignores a last digit without a partner. std::stoi throws if a pair
// doesn't start with a hex digit.
std::vector<unsigned char> Bytes(const std::string& hex) {
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

TEST(SystemCrypto, Pbkdf2HmacSha1GivesTheRfc6070Keys) {
  ASSERT_TRUE(Available());
  struct Case {
    std::string password, salt;
    uint32_t iterations;
    std::string key;
  };
  // The expected key also sets the length asked for. Its 50 digits in the fourth case mean 25
  // bytes, more than one 20-byte SHA-1 output, so a second block must be derived; the 32 digits of
  // the last mean 16 bytes, a shortened block. That last case gives its string lengths explicitly,
  // because a plain literal would end at the embedded zero byte.
  const Case cases[] = {
      {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096,
       "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password + " " + std::to_string(c.iterations));
    std::vector<unsigned char> key(c.key.size() / 2);
    ASSERT_TRUE(Pbkdf2HmacSha1(c.password.data(), c.password.size(), c.salt.data(),
                               c.salt.size(), c.iterations, key.data(), key.size()));
    EXPECT_EQ(Hex(key.data(), key.size()), c.key);
  }
}

TEST(SystemCrypto, HmacSha1GivesTheRfc2202CodesWholeAndInPieces) {
  struct Case {
    std::string key, data, code;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      // A key longer than SHA-1's block is hashed first.
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    unsigned char code[Sha1Size];
    HmacSha1 whole;
    ASSERT_TRUE(whole.Begin(c.key.data(), c.key.size()));
    ASSERT_TRUE(whole.Update(c.data.data(), c.data.size()));
    ASSERT_TRUE(whole.Finish(code));
    EXPECT_EQ(Hex(code, sizeof code), c.code);

    // Splitting the data must not change the code, and an empty update must succeed even with a
    // null pointer.
    HmacSha1 pieces;  // byte by byte, with empty updates between
    ASSERT_TRUE(pieces.Begin(c.key.data(), c.key.size()));
    for (char byte : c.data) {
      ASSERT_TRUE(pieces.Update(&byte, 1));
      ASSERT_TRUE(pieces.Update(nullptr, 0));
    }
    ASSERT_TRUE(pieces.Finish(code));
    EXPECT_EQ(Hex(code, sizeof code), c.code);
    // Finished means finished: no update is taken until the next Begin.
    EXPECT_FALSE(pieces.Update("x", 1));
  }
}

TEST(SystemCrypto, AesGivesTheFips197BlocksForEachKeySize) {
  const std::vector<unsigned char> plain = Bytes("00112233445566778899aabbccddeeff");
  struct Case {
    size_t keyLength;
    std::string cipher;
  };
  const Case cases[] = {{16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                        {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                        {32, "8ea2b7ca516745bfeafc49904b496089"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyLength);
    std::vector<unsigned char> key(c.keyLength);
    // The key bytes count up from 0, so the 16-byte key is 00 01 02 up to 0f, and the longer ones
    // continue to 17 and 1f.
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i);
    AesBlockCipher aes;
    ASSERT_TRUE(aes.Begin(key.data(), key.size()));
    // Many blocks in one call, in place, each encrypted on its own.
    std::vector<unsigned char> blocks;
    for (int i = 0; i < 300; ++i) blocks.insert(blocks.end(), plain.begin(), plain.end());
    ASSERT_TRUE(aes.EncryptBlocks(blocks.data(), blocks.data(), 300));
    EXPECT_EQ(Hex(blocks.data(), 16), c.cipher);
    // The last block starts at byte 4784 of 4800. Equal plain blocks must give equal cipher
    // blocks; any chaining from one to the next would make this one differ from the first.
    EXPECT_EQ(Hex(blocks.data() + 299 * 16, 16), c.cipher);
  }
  AesBlockCipher odd;
  // AES takes keys of 16, 24 or 32 bytes, so 20 is refused, and a cipher whose Begin failed must
  // refuse to encrypt.
  const unsigned char key[20] = {};
  EXPECT_FALSE(odd.Begin(key, sizeof key));
  unsigned char block[16] = {};
  EXPECT_FALSE(odd.EncryptBlocks(block, block, 1));
}

}  // namespace
}  // namespace kolvane::platform::crypto
