// The compression methods that create and add write on request (--method), read back by the
// peers that read them and by kolvane itself.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive_types.h"
#include "archive/method_support.h"
#include "cli_runner.h"
#include "support/test_files.h"

namespace kolvane::cli_test {
namespace {

struct MethodCase {
  const char* name;
  uint32_t number;
  bool python;  // Python's zipfile reads it
  bool bsdtar;  // bsdtar reads it (libarchive built with the method's library)
};

const MethodCase kMethods[] = {
    {"store", MethodStored, true, true},   {"deflate", MethodDeflated, true, true},
    {"bzip2", MethodBzip2, true, true},    {"lzma", MethodLzma, true, true},
    {"xz", MethodXz, false, true},         {"zstd", MethodZstd, false, true},
};

class CliMethods : public ::testing::TestWithParam<MethodCase> {
 protected:
  void SetUp() override {
    if (!CanWriteMethod(GetParam().number)) GTEST_SKIP() << WriteMethodRefusal(GetParam().number);
    box.WriteFile("in/text.txt", testing::SampleText(2000000));
    box.WriteFile("in/random.bin", testing::RandomBytes(200000, 5));
    box.WriteFile("in/empty.txt", "");
  }
  // Every file, as the peer's command line (with %s for the entry's name) prints it.
  void ExpectPeerReads(const std::string& command) {
    for (const char* name : {"text.txt", "random.bin", "empty.txt"}) {
      char line[256];
      std::snprintf(line, sizeof line, command.c_str(), name);
      ASSERT_EQ(box.Shell(std::string(line) + " > peer.out"), 0) << line;
      EXPECT_TRUE(box.ReadFile("peer.out") == box.ReadFile(std::string("in/") + name)) << line;
    }
  }
  CliSandbox box;
};

TEST_P(CliMethods, WrittenArchivesAreReadByThePeers) {
  const MethodCase& method = GetParam();
  ASSERT_EQ(box.Run({"create", "m.zip", "-C", "in", "text.txt", "random.bin", "empty.txt",
                     "--method", method.name, "-q"})
                .status,
            0);
  // The compressible file has the method asked for; the random one is stored, as compression
  // would make it larger.
  RunResult tested = box.Run({"test", "m.zip"});
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
  EXPECT_EQ(box.Run({"extract", "m.zip", "-d", "out", "-q"}).status, 0);
  for (const char* name : {"text.txt", "random.bin", "empty.txt"})
    EXPECT_TRUE(box.ReadFile(std::string("out/") + name) == box.ReadFile(std::string("in/") + name))
        << name;

  if (HasPeer("python3")) {
    const std::string check =
        "python3 -c 'import zipfile\n"
        "i = zipfile.ZipFile(\"m.zip\").getinfo(\"text.txt\")\n"
        "assert i.compress_type == " + std::to_string(method.number) + ", i.compress_type\n"
        "assert i.extract_version == " +
        std::to_string(method.number == MethodBzip2 ? 46
                       : method.number <= MethodDeflated ? 20 : 63) +
        ", i.extract_version'";
    EXPECT_EQ(box.Shell(check), 0);
    if (method.python)
      ExpectPeerReads("python3 -c 'import sys, zipfile; "
                      "sys.stdout.buffer.write(zipfile.ZipFile(\"m.zip\").read(\"%s\"))'");
  }
  if (HasPeer("7zz")) {
    EXPECT_EQ(box.Shell("7zz t m.zip > /dev/null"), 0);
    ExpectPeerReads("7zz e -so m.zip %s 2>/dev/null");
  } else {
    GTEST_SKIP() << "7zz is not installed";
  }
  if (method.bsdtar && HasPeer("bsdtar")) ExpectPeerReads("bsdtar -xOf m.zip %s");
}

INSTANTIATE_TEST_SUITE_P(Methods, CliMethods, ::testing::ValuesIn(kMethods),
                         [](const auto& info) { return std::string(info.param.name); });

// XZ and Zstandard encode independent blocks on the threads given; the archive is the same
// whatever their number.
TEST(CliMethodThreads, ArchivesOfIndependentBlocksDoNotDependOnTheThreads) {
  CliSandbox box;
  box.WriteFile("big.txt", testing::SampleText(12000000));
  for (const char* method : {"xz", "zstd"}) {
    uint32_t number = 0;
    ASSERT_TRUE(CompressionMethodByName(method, &number));
    if (!CanWriteMethod(number)) continue;
    for (const char* threads : {"1", "4"})
      ASSERT_EQ(box.Run({"create", std::string(method) + threads + ".zip", "big.txt", "-1",
                         "--method", method, "-T", threads, "-q"})
                    .status,
                0);
    EXPECT_TRUE(box.ReadFile(std::string(method) + "1.zip") ==
                box.ReadFile(std::string(method) + "4.zip"))
        << method;
    EXPECT_EQ(box.Run({"test", std::string(method) + "4.zip", "-q"}).status, 0);
  }
}

// Damaged data of each method is reported by its cause, the entry by name.
TEST(CliMethodDamage, DataCutShortAndChangedAreToldApart) {
  CliSandbox box;
  box.WriteFile("text.txt", testing::SampleText(300000));
  for (const char* method : {"deflate", "bzip2", "lzma", "xz", "zstd"}) {
    SCOPED_TRACE(method);
    uint32_t number = 0;
    ASSERT_TRUE(CompressionMethodByName(method, &number));
    if (!CanReadMethod(number) || !CanWriteMethod(number)) continue;
    ASSERT_EQ(box.Run({"create", "m.zip", "text.txt", "--method", method, "-q"}).status, 0);
    // Both headers' compressed sizes halved: the stream stops in the middle. Or one byte in
    // the middle of the data changed.
    ASSERT_EQ(box.Shell("python3 -c 'import struct\n"
                        "b = open(\"m.zip\", \"rb\").read()\n"
                        "size = struct.unpack_from(\"<I\", b, 18)[0]\n"
                        "cut = bytearray(b)\n"
                        "for at in (18, b.rfind(b\"PK\\x01\\x02\") + 20):\n"
                        "  struct.pack_into(\"<I\", cut, at, size // 2)\n"
                        "open(\"cut.zip\", \"wb\").write(cut)\n"
                        "changed = bytearray(b)\n"
                        "data = 30 + struct.unpack_from(\"<H\", b, 26)[0] + "
                        "struct.unpack_from(\"<H\", b, 28)[0]\n"
                        "changed[data + size // 2] ^= 0x55\n"
                        "open(\"changed.zip\", \"wb\").write(changed)'"),
              0);
    RunResult cut = box.Run({"test", "cut.zip"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.out.find("FAILED: damaged at offset 0: compressed data cut short (-5)  text.txt"),
              std::string::npos)
        << cut.out;
    RunResult changed = box.Run({"test", "changed.zip"});
    EXPECT_EQ(changed.status, 1);
    // As the decoder finds it, or the CRC-32 where the damage decodes.
    const bool told = changed.out.find("compressed data invalid (-3)") != std::string::npos ||
                      changed.out.find("CRC-32 differs") != std::string::npos;
    EXPECT_TRUE(told) << changed.out;
  }
}

TEST(CliMethodOption, AMethodThatIsNotWrittenIsAUsageError) {
  CliSandbox box;
  box.WriteFile("a.txt", "a");
  for (const char* name : {"ppmd", "deflate64", "8", "BZIP2", ""}) {
    RunResult result = box.Run({"create", "a.zip", "a.txt", "--method", name});
    EXPECT_EQ(result.status, 2) << name;
    EXPECT_NE(result.err.find("the method must be store, deflate, bzip2, lzma, xz or zstd"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(box.Exists("a.zip"));
  }
}

}  // namespace
}  // namespace kolvane::cli_test
