// Entries added with a password are encrypted as they are written: while the data is being
// added, no file in the archive's folder holds any of it in the clear. A file's entry takes
// its check byte from the CRC-32 of a first read; data from the host, whose CRC-32 is not
// known before it ends, gets a data descriptor and the check byte from the DOS time. Both
// layouts read back in unzip, 7zz and Python.
#include <filesystem>

#include "control/control_errors.h"
#include "operations_add/add_fixture.h"

namespace kolvane::testing {
namespace {

constexpr const char* Marker = "TOP-SECRET-PAYLOAD";

// Stored (level 0) text full of the marker, so that any plain copy of it shows.
std::string SecretText() {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += std::string(Marker) + " " + std::to_string(i) + "\n";
  return text;
}

// Files under `folder` whose bytes contain the marker.
std::vector<std::string> FilesHoldingTheSecret(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
    if (item.is_regular_file() && ReadFileBytes(item.path().string()).find(Marker) != std::string::npos)
      found.push_back(item.path().filename().string());
  return found;
}

class AddEncryptedTest : public AddFixture {
 protected:
  void SetUp() override {
    WriteFileBytes(source.File("secret.txt"), secret);
    control.SetCompressionLevel(0);
    control.SetPreservePaths(false);
  }
  TempDir source;  // the plain input lies outside the archive's folder
  std::string secret = SecretText();
  std::string zip = Path("a.zip");
};

TEST_F(AddEncryptedTest, NoPlainDataReachesAnyFileWhileAdding) {
  struct Case {
    const char* what;
    bool existingArchive;
    bool fromMemory;
  } cases[] = {{"file into a new archive", false, false},
               {"file into an archive with entries", true, false},
               {"host data into a new archive", false, true},
               {"host data into an archive with entries", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(zip);
    ASSERT_EQ(control.CreateZip(T(zip), T("")), 0);
    if (c.existingArchive) {
      MakeFile("plain.txt", "in the clear");
      ASSERT_EQ(control.AddFile(T(Path("plain.txt")), T("")), 0);
    }
    control.SetPassword(T("pw"));
    std::vector<std::string> seen;  // what held the secret at the scans
    int scans = 0;
    auto scan = [&] {
      ++scans;
      for (const std::string& name : FilesHoldingTheSecret(dir.path())) seen.push_back(name);
    };
    if (c.fromMemory) {
      size_t given = 0;
      handler->onGetData = [&](const Text&, Text& data, int32_t& endOfFile) {
        if (given > 0 && given % 100000 < 4096) scan();  // written data is on disk by now
        data = T(secret.substr(given, 4096));
        given += 4096;
        if (given >= secret.size()) endOfFile = -1;
      };
      ASSERT_EQ(control.AddFileFromMemory(T("secret.txt"), 0, 38000.5, 32, T("")), 0);
    } else {
      handler->onStatus = [&](int32_t progress, int32_t&) {
        if (progress == 50 || progress == 90) scan();
      };
      ASSERT_EQ(control.AddFile(T(source.File("secret.txt")), T("")), 0);
    }
    handler->onStatus = nullptr;
    handler->onGetData = nullptr;
    control.SetPassword(T(""));
    control.Close();
    EXPECT_GT(scans, 0);
    EXPECT_TRUE(seen.empty()) << seen.front();
    EXPECT_TRUE(FilesHoldingTheSecret(dir.path()).empty());

    std::vector<StoredEntry> entries = ReadArchive(zip, "pw");
    ASSERT_EQ(entries.size(), c.existingArchive ? 2u : 1u);
    const StoredEntry& added = entries.back();
    EXPECT_EQ(added.readResult, Ok);
    EXPECT_EQ(added.data, secret);
    EXPECT_EQ(added.info.flags & FlagEncrypted, FlagEncrypted);
    EXPECT_EQ(added.info.flags & FlagDataDescriptor, c.fromMemory ? FlagDataDescriptor : 0u);
    EXPECT_TRUE(UnzipTests(zip, "pw"));
    EXPECT_TRUE(SevenZipTests(zip, "pw"));
    EXPECT_TRUE(PythonReads(zip, {{"secret.txt", secret}}, "pw"));
    EXPECT_TRUE(PeersExtract(zip, {{"secret.txt", secret}}, "pw"));
  }
}

// A file whose data the host stops part-way (or that changes between the two reads) has
// another CRC-32 than the first read gave: the entry is written again in the layout that
// needs no CRC-32 in advance, and still reads back everywhere.
TEST_F(AddEncryptedTest, AFileStoppedPartWayIsWrittenWithTheTimeCheckByte) {
  ASSERT_EQ(control.CreateZip(T(zip), T("")), 0);
  control.SetPassword(T("pw"));
  handler->onStatus = [](int32_t progress, int32_t& cancel) {
    if (progress >= 10) cancel = 1;
  };
  ASSERT_EQ(control.AddFile(T(source.File("secret.txt")), T("")), 0);
  handler->onStatus = nullptr;
  control.Close();
  std::vector<StoredEntry> entries = ReadArchive(zip, "pw");
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_GT(entries[0].data.size(), 0u);
  ASSERT_LT(entries[0].data.size(), secret.size());
  EXPECT_EQ(entries[0].data, secret.substr(0, entries[0].data.size()));
  EXPECT_EQ(entries[0].info.flags & FlagDataDescriptor, FlagDataDescriptor);
  EXPECT_TRUE(UnzipTests(zip, "pw"));
  EXPECT_TRUE(SevenZipTests(zip, "pw"));
  EXPECT_TRUE(PythonReads(zip, {{"secret.txt", entries[0].data}}, "pw"));
}

// EncryptionMethod: the traditional cipher by default; 1-3 write AES entries (method 99)
// that 7zz tests with the password and refuses without it, from files and from the host, and
// that the control reads back; a wrong or missing password and damage are three errors.
TEST_F(AddEncryptedTest, AesEntriesThroughTheEncryptionMethodProperty) {
  EXPECT_EQ(control.GetEncryptionMethod(), 0);
  for (int32_t invalid : {-1, 4, 256}) {
    try {
      control.SetEncryptionMethod(invalid);
      ADD_FAILURE() << invalid;
    } catch (const AutomationError& error) {
      EXPECT_EQ(error.code(), ErrorInvalidPropertyValue);
    }
  }
  EXPECT_EQ(control.GetEncryptionMethod(), 0);
  const bool have7zz = HaveTool("7zz");
  for (int32_t method : {1, 2, 3}) {
    for (bool fromMemory : {false, true}) {
      SCOPED_TRACE(std::to_string(method) + (fromMemory ? " memory" : " file"));
      std::filesystem::remove(zip);
      control.SetEncryptionMethod(method);
      control.SetPassword(T("pw"));
      ASSERT_EQ(control.CreateZip(T(zip), T("")), 0);
      if (fromMemory) {
        size_t given = 0;
        handler->onGetData = [&](const Text&, Text& data, int32_t& endOfFile) {
          data = T(secret.substr(given, 4096));
          given += 4096;
          if (given >= secret.size()) endOfFile = -1;
        };
        ASSERT_EQ(control.AddFileFromMemory(T("secret.txt"), 0, 38000.5, 32, T("")), 0);
        handler->onGetData = nullptr;
      } else {
        ASSERT_EQ(control.AddFile(T(source.File("secret.txt")), T("")), 0);
      }
      control.Close();
      EXPECT_TRUE(FilesHoldingTheSecret(dir.path()).empty());
      std::vector<StoredEntry> entries = ReadArchive(zip, "pw");
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].readResult, Ok);
      EXPECT_TRUE(entries[0].data == secret);
      EXPECT_EQ(entries[0].info.compressionMethod, 99u);
      EXPECT_EQ(entries[0].info.flags & FlagDataDescriptor, 0u);  // no check byte to place
      if (have7zz) {
        EXPECT_TRUE(SevenZipTests(zip, "pw"));
        EXPECT_FALSE(SevenZipTests(zip, "not pw"));
      }

      ASSERT_EQ(control.OpenZip(T(zip)), 0);
      EXPECT_EQ(control.TestFile(T("secret.txt")), 0);
      struct Failure {
        const char* password;
        Scode code;
        const char* text;
      };
      for (const Failure& f : {Failure{"", ErrorNoPassword, "No password!"},
                               Failure{"Pw", ErrorWrongPassword, "Wrong password!"}}) {
        control.SetPassword(T(f.password));
        try {
          control.TestFile(T("secret.txt"));
          ADD_FAILURE() << f.password;
        } catch (const AutomationError& error) {
          EXPECT_EQ(error.code(), f.code);
          EXPECT_EQ(A(error.description()), f.text);
        }
      }
      control.Close();
      // One bit of the encrypted data changed (stored at level 0: the middle of the file).
      std::string bytes = ReadFileBytes(zip);
      bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
      WriteFileBytes(zip, bytes);
      ASSERT_EQ(control.OpenZip(T(zip)), 0);
      control.SetPassword(T("pw"));
      try {
        control.TestFile(T("secret.txt"));
        ADD_FAILURE() << "damage passed";
      } catch (const AutomationError& error) {
        EXPECT_EQ(error.code(), ErrorAuthentication);
        EXPECT_EQ(A(error.description()),
                  "Authentication failed: the encrypted data is damaged or was changed!");
      }
      control.Close();
    }
  }
  if (!have7zz) GTEST_SKIP() << "7zz not installed: read back by the control alone";
}

}  // namespace
}  // namespace kolvane::testing
