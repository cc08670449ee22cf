// Archives written by other tools are walked, located by name and read back byte for byte.
#include <gtest/gtest.h>

#include <map>

#include "archive/method_support.h"
#include "archive_read/reader_helpers.h"
#include "support/test_files.h"

namespace kolvane::testing {
namespace {

constexpr uint32_t NoMethodAsked = UINT32_MAX;

struct PeerCase {
  const char* label;
  const char* tool;
  // Run inside the source folder; writes ../out.zip.
  const char* command;
  const char* password;  // nullptr when unencrypted
  const char* comment = "";  // the archive comment the tool was given
  uint32_t method = NoMethodAsked;  // the text file's method, where the case asks for one
};

const PeerCase kPeerCases[] = {
    {"zip_deflate", "zip", "zip -q -r ../out.zip .", nullptr},
    {"zip_store", "zip", "zip -q -0 -r ../out.zip .", nullptr},
    {"zip_best", "zip", "zip -q -9 -r ../out.zip .", nullptr},
    {"zip_comment", "zip", "printf 'made by zip' | zip -q -z -r ../out.zip .", nullptr,
     "made by zip"},
    {"zip_password", "zip", "zip -q -P 'pass word' -r ../out.zip .", "pass word"},
    // Output to a pipe: zip cannot seek back, so every entry carries a data descriptor.
    {"zip_pipe", "zip", "zip -q -r - . | cat > ../out.zip", nullptr},
    {"zip_pipe_password", "zip", "zip -q -P secret -r - . | cat > ../out.zip", "secret"},
    {"7zz_deflate", "7zz", "7zz a -bd -bso0 -tzip ../out.zip .", nullptr},
    {"7zz_store", "7zz", "7zz a -bd -bso0 -tzip -mx0 ../out.zip .", nullptr},
    {"7zz_zipcrypto", "7zz", "7zz a -bd -bso0 -tzip -mem=ZipCrypto -psecret ../out.zip .",
     "secret"},
    // AES: salt, verifier and authentication code around data encrypted in counter mode.
    {"7zz_aes128", "7zz", "7zz a -bd -bso0 -tzip -mem=AES128 -psecret ../out.zip .", "secret"},
    {"7zz_aes192_store", "7zz", "7zz a -bd -bso0 -tzip -mx0 -mem=AES192 -psecret ../out.zip .",
     "secret"},
    {"7zz_aes256", "7zz", "7zz a -bd -bso0 -tzip -mem=AES256 -p'pass word' ../out.zip .",
     "pass word"},
    {"bsdtar_deflate", "bsdtar", "bsdtar --format zip -cf ../out.zip *", nullptr},
    {"bsdtar_store", "bsdtar", "bsdtar --format zip --options zip:compression=store -cf ../out.zip *",
     nullptr},
    // ZIP64 end record and locator in front of the end record, output padded with zeros.
    {"bsdtar_zip64", "bsdtar", "bsdtar --format zip --options zip:zip64 -cf ../out.zip *", nullptr},
    {"python_deflate", "python3",
     "python3 -c \"import zipfile,os\nwith zipfile.ZipFile('../out.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
     " z.comment=b'made by python'\n"
     " [z.write(os.path.join(d,f),os.path.relpath(os.path.join(d,f),'.')) for d,_,fs in os.walk('.') for f in fs]\"",
     nullptr, "made by python"},
    // ZIP64 extra blocks in every local and central record, a ZIP64 end record and locator.
    {"zip_force_zip64", "zip", "zip -q -fz -r ../out.zip .", nullptr},
    {"python_force_zip64", "python3",
     "python3 -c \"import zipfile,os\nwith zipfile.ZipFile('../out.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
     " for d,_,fs in os.walk('.'):\n  for f in fs:\n"
     "   p=os.path.join(d,f)\n"
     "   with open(p,'rb') as i, z.open(os.path.relpath(p,'.'),'w',force_zip64=True) as o: o.write(i.read())\"",
     nullptr},
    // Written to a stream that cannot seek: data descriptors again.
    {"python_stream", "python3",
     "python3 -c \"import zipfile,os,sys\nwith zipfile.ZipFile(sys.stdout.buffer,'w',zipfile.ZIP_DEFLATED) as z:\n"
     " [z.write(os.path.join(d,f),os.path.relpath(os.path.join(d,f),'.')) for d,_,fs in os.walk('.') for f in fs]\""
     " | cat > ../out.zip",
     nullptr},
    // The other compression methods, as each peer writes them.
    {"7zz_bzip2", "7zz", "7zz a -bd -bso0 -tzip -mm=BZip2 ../out.zip .", nullptr, "", MethodBzip2},
    {"7zz_lzma", "7zz", "7zz a -bd -bso0 -tzip -mm=LZMA ../out.zip .", nullptr, "", MethodLzma},
    {"7zz_lzma_fast", "7zz", "7zz a -bd -bso0 -tzip -mm=LZMA -mx1 ../out.zip .", nullptr, "",
     MethodLzma},
    {"7zz_xz", "7zz", "7zz a -bd -bso0 -tzip -mm=XZ ../out.zip .", nullptr, "", MethodXz},
    {"7zz_bzip2_zipcrypto", "7zz",
     "7zz a -bd -bso0 -tzip -mm=BZip2 -mem=ZipCrypto -psecret ../out.zip .", "secret", "",
     MethodBzip2},
    {"zip_bzip2", "zip", "zip -q -Z bzip2 -r ../out.zip .", nullptr, "", MethodBzip2},
    {"python_bzip2", "python3",
     "python3 -c \"import zipfile,os\nwith zipfile.ZipFile('../out.zip','w',zipfile.ZIP_BZIP2) as z:\n"
     " [z.write(os.path.join(d,f),os.path.relpath(os.path.join(d,f),'.')) for d,_,fs in os.walk('.') for f in fs]\"",
     nullptr, "", MethodBzip2},
    {"python_lzma", "python3",
     "python3 -c \"import zipfile,os\nwith zipfile.ZipFile('../out.zip','w',zipfile.ZIP_LZMA) as z:\n"
     " [z.write(os.path.join(d,f),os.path.relpath(os.path.join(d,f),'.')) for d,_,fs in os.walk('.') for f in fs]\"",
     nullptr, "", MethodLzma},
    // No peer on Debian writes Zstandard entries (nor 7zz XZ from the xz program): each
    // file's data is what the zstd and xz programs write, in an archive laid out by hand.
    {"zstd_program", "zstd", "python3 ../wrap.py 93 zstd -q -c -19", nullptr, "", MethodZstd},
    {"zstd_program_frames", "zstd",
     "python3 ../wrap.py 93 frames zstd -q -c",
     nullptr, "", MethodZstd},
    {"xz_program", "xz", "python3 ../wrap.py 95 xz -q -c --check=sha256", nullptr, "", MethodXz},
};

// Writes ../out.zip from the files below the current folder, each one's data compressed by
// the command given (standard input to standard output), with the method number given;
// after "frames" the command compresses each half of a file on its own, one after the other.
const char* const kWrapScript = R"(import os, struct, subprocess, sys, zlib
method, tool = int(sys.argv[1]), sys.argv[2:]
frames = tool[0] == 'frames'
tool = tool[1:] if frames else tool
def run(data):
    return subprocess.run(tool, input=data, stdout=subprocess.PIPE, check=True).stdout
local, central, count = bytearray(), bytearray(), 0
for d, _, fs in os.walk('.'):
    for f in sorted(fs):
        path = os.path.join(d, f)
        name, data = os.path.relpath(path, '.').encode(), open(path, 'rb').read()
        half = len(data) // 2
        packed = run(data[:half]) + run(data[half:]) if frames else run(data)
        crc, offset = zlib.crc32(data), len(local)
        local += struct.pack('<IHHHHHIIIHH', 0x04034b50, 63, 0, method, 0, 0x21, crc,
                             len(packed), len(data), len(name), 0) + name + packed
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 63, 63, 0, method, 0, 0x21, crc,
                               len(packed), len(data), len(name), 0, 0, 0, 0, 0, offset) + name
        count += 1
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count, count, len(central), len(local), 0)
open('../out.zip', 'wb').write(local + central + end)
)";

class PeerArchiveTest : public ::testing::TestWithParam<PeerCase> {
 protected:
  void SetUp() override {
    if (!HaveTool(GetParam().tool)) GTEST_SKIP() << GetParam().tool << " not installed";
    if (GetParam().method != NoMethodAsked && !CanReadMethod(GetParam().method))
      GTEST_SKIP() << MethodRefusal(GetParam().method);
    WriteFileBytes(dir_.File("wrap.py"), kWrapScript);
    std::filesystem::create_directories(dir_.path() / "src" / "folder");
    files_["text.txt"] = SampleText(300000);
    files_["random.bin"] = RandomBytes(70000, 7);
    files_["empty.dat"] = "";
    files_["folder/nested name.txt"] = "nested\n";
    for (const auto& [name, bytes] : files_) WriteFileBytes(dir_.File("src/" + name), bytes);
    std::string command = "cd " + ShellQuote(dir_.File("src")) + " && " + GetParam().command;
    ASSERT_EQ(RunCommand(command), 0) << command;
  }

  // Every file is found by name and reads back exactly; a wrong password never yields it.
  void CheckArchive(const std::string& path, uint32_t expectedPrefix) {
    ArchiveReader* reader = ArchiveReader::Open(path);
    ASSERT_NE(reader, nullptr);
    ReaderCloser closer{reader};
    EXPECT_EQ(reader->prefixLength, expectedPrefix);
    char comment[64];
    int32_t commentLength = GetGlobalComment(reader, comment, sizeof comment);
    ASSERT_GE(commentLength, 0);
    EXPECT_EQ(std::string(comment, commentLength), GetParam().comment);

    std::map<std::string, EntryInfo> listed;
    for (const ListedEntry& entry : ListEntries(reader)) listed[entry.name] = entry.info;
    const char* password = GetParam().password;
    for (const auto& [name, bytes] : files_) {
      SCOPED_TRACE(name);
      ASSERT_EQ(listed.count(name), 1u);
      EXPECT_EQ(listed[name].uncompressedSize, bytes.size());
      // (Peers store what the method would not make smaller: tiny and random files.)
      if (GetParam().method != NoMethodAsked && name == "text.txt") {
        EXPECT_EQ(listed[name].compressionMethod, GetParam().method);
      }
      ReadOutcome outcome = ReadNamed(reader, name, password);
      EXPECT_EQ(outcome.open, Ok);
      EXPECT_EQ(outcome.lastRead, 0);
      EXPECT_EQ(outcome.close, Ok);
      EXPECT_TRUE(outcome.data == bytes);
      if (password != nullptr && listed[name].flags & FlagEncrypted) {
        EXPECT_EQ(ReadNamed(reader, name, "").open, NoPassword);
        ReadOutcome wrong = ReadNamed(reader, name, "not the password");
        // The one-byte check lets about one wrong password in 256 through; the data then
        // fails to inflate or to match its CRC-32 (an empty entry has nothing to fail on).
        bool refused = wrong.open == WrongPassword ||
                       (wrong.open == Ok && (wrong.lastRead < 0 || wrong.close != Ok));
        EXPECT_TRUE(refused || bytes.empty());
        // AES refuses at the open, empty entries too: by the verifier, or in about one case
        // in 65,536 that passes it, by the authentication code.
        if (listed[name].compressionMethod == 99) {
          EXPECT_TRUE(wrong.open == WrongPassword || wrong.open == AuthenticationFailed);
          EXPECT_EQ(wrong.data, "");
        }
      }
    }
  }

  TempDir dir_;
  std::map<std::string, std::string> files_;
};

TEST_P(PeerArchiveTest, ReadsEveryEntry) { CheckArchive(dir_.File("out.zip"), 0); }

// Appended unchanged to a stub, the archive reads the same; once zip -A has adjusted its
// offsets to count the stub, the prefix is 0.
TEST_P(PeerArchiveTest, ReadsBehindAStub) {
  const uint32_t stubSize = 81920;
  std::string stub = RandomBytes(stubSize, 3);
  WriteFileBytes(dir_.File("sfx.zip"), stub + ReadFileBytes(dir_.File("out.zip")));
  CheckArchive(dir_.File("sfx.zip"), stubSize);
  // (zip -A itself refuses ZIP64 archives behind a stub.)
  const std::string label = GetParam().label;
  if (std::string(GetParam().tool) == "zip" && label.find("zip64") == std::string::npos &&
      HaveTool("zip")) {
    ASSERT_EQ(RunCommand("zip -q -A " + ShellQuote(dir_.File("sfx.zip"))), 0);
    CheckArchive(dir_.File("sfx.zip"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerArchiveTest, ::testing::ValuesIn(kPeerCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kolvane::testing
