// ExtractFile and symbolic links, Unix modes, exact times and files that could not be
// written: links planted in the destination are never written through, link entries are made
// only when they stay inside, set-user-ID bits never come back, exact UTC times win over the
// DOS fields in any time zone, and a failed write leaves nothing that looks complete.
// These are the Linux rules (links, modes, the TZ variable): the Windows build leaves them out.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "control/control_errors.h"
#include "operations_extract/extract_fixture.h"
#include "platform/fault_injection.h"

namespace kolvane::testing {
namespace {

namespace fs = std::filesystem;

std::string RaisedText(const std::function<void()>& call) {
  try {
    call();
  } catch (const AutomationError& error) {
    return Ansi(error.description());
  }
  return "";
}

// An entry made on Unix with `mode` in the high half of its attributes.
RawEntry UnixEntry(const std::string& name, const std::string& data, uint32_t mode) {
  RawEntry entry(name, data, 0x2ACF73CA, 0, mode << 16);
  entry.versionMadeBy = 0x0314;
  return entry;
}
RawEntry LinkEntry(const std::string& name, const std::string& target) {
  return UnixEntry(name, target, 0120777);
}

std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// The extended-timestamp block with a modification time.
std::string TimestampExtra(uint32_t seconds) {
  return std::string("UT\x05\x00\x01", 5) + Le32(seconds);
}

// The NTFS block with three equal FILETIMEs.
std::string NtfsExtra(uint64_t ticks) {
  std::string times;
  for (int i = 0; i < 3; ++i)
    times += Le32(static_cast<uint32_t>(ticks)) + Le32(static_cast<uint32_t>(ticks >> 32));
  return std::string("\x0a\x00\x20\x00", 4) + std::string(4, '\0') +
         std::string("\x01\x00\x18\x00", 4) + times;
}

uint32_t PermissionsOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

struct timespec ModifiedAt(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mtim;
}

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

class ExtractLinksTest : public ExtractTest {
 protected:
  void SetUp() override {
    UseOutputFolder();
    fs::create_directories(Out(""));
    elsewhere_ = folder_.File("elsewhere");
    fs::create_directories(elsewhere_);
  }
  std::string elsewhere_;
};

TEST_F(ExtractLinksTest, APlantedFolderLinkIsNeverWrittenThroughAndTheRestGoesOn) {
  fs::create_directory_symlink(elsewhere_, Out("planted"));
  OpenRaw({{"planted/evil", "evil"}, {"planted/deeper/evil", "evil"}, {"good.txt", "good"}});
  const std::string raised = RaisedText([&] { control_.ExtractFile(u"*"); });
  EXPECT_NE(raised.find("Couldn't open output file!(a folder on its path is a symbolic link: "
                        "planted/evil)"),
            std::string::npos)
      << raised;
  EXPECT_TRUE(fs::is_empty(elsewhere_));
  EXPECT_EQ(ReadFileBytes(Out("good.txt")), "good");  // the entry after them was extracted
  // One entry by its name fails the same way, at once.
  EXPECT_NE(RaisedText([&] { control_.ExtractFile(u"planted/evil"); }).find("symbolic link"),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(elsewhere_));
}

TEST_F(ExtractLinksTest, APlantedFileLinkIsReplacedNotWrittenThrough) {
  const std::string target = elsewhere_ + "/target.txt";
  WriteFileBytes(target, "precious");
  fs::permissions(target, fs::perms::owner_read);
  const struct timespec before = ModifiedAt(target);
  fs::create_symlink(target, Out("flink"));
  OpenRaw({UnixEntry("flink", "entry data", 0100755)});
  EXPECT_EQ(control_.ExtractFile(u"flink"), 0);
  EXPECT_FALSE(fs::is_symlink(Out("flink")));
  EXPECT_EQ(ReadFileBytes(Out("flink")), "entry data");
  EXPECT_EQ(ReadFileBytes(target), "precious");
  EXPECT_EQ(PermissionsOf(target), 0400u);
  EXPECT_EQ(ModifiedAt(target).tv_sec, before.tv_sec);
}

TEST_F(ExtractLinksTest, ALinkMadeByThisExtractionIsNotFollowedByLaterEntries) {
  fs::create_directories(Out("sub"));
  OpenRaw({LinkEntry("d", "sub"), {"d/x", "through the link"}, LinkEntry("up", ".."),
           {"up/escaped", "outside"}, {"last.txt", "last"}});
  EXPECT_NE(RaisedText([&] { control_.ExtractFile(u"*"); }).find("symbolic link: d/x"),
            std::string::npos);
  EXPECT_EQ(fs::read_symlink(Out("d")), "sub");
  EXPECT_FALSE(fs::exists(Out("sub/x")));
  EXPECT_FALSE(fs::is_symlink(Out("up")));  // it would lead outside: refused
  EXPECT_FALSE(fs::exists(folder_.File("escaped")));
  EXPECT_EQ(ReadFileBytes(Out("up/escaped")), "outside");  // in a real folder instead
  EXPECT_EQ(ReadFileBytes(Out("last.txt")), "last");
}

TEST_F(ExtractLinksTest, LinkTargetsThatLeaveTheDestinationAreRefusedUnlessAllowed) {
  fs::create_directory_symlink(elsewhere_, Out("planted"));
  const struct {
    const char* name;
    const char* target;
    bool inside;
  } cases[] = {
      {"plain", "target.txt", true},
      {"down", "sub/../target.txt", true},
      {"dotted", "./x", true},
      {"a/b/up2", "../../top.txt", true},
      {"absolute", "/etc/passwd", false},
      {"parent", "../x", false},
      {"climb", "a/../../x", false},
      {"a/deep", "../../x", false},
      {"via-planted", "planted/file", false},  // passes through a link already there
  };
  for (bool allowUnsafe : {false, true}) {
    control_.SetUnsafeLinks(allowUnsafe);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (allowUnsafe ? " (unsafe allowed)" : ""));
      fs::remove(Out(c.name));
      OpenRaw({LinkEntry(c.name, c.target)});
      const std::string raised = RaisedText([&] { control_.ExtractFile(Wide(c.name)); });
      if (c.inside || allowUnsafe) {
        EXPECT_EQ(raised, "");
        EXPECT_EQ(fs::read_symlink(Out(c.name)), c.target);
      } else {
        EXPECT_NE(raised.find("the link's target is absolute or leads outside the destination"),
                  std::string::npos)
            << raised;
        EXPECT_FALSE(fs::is_symlink(Out(c.name)));
      }
    }
  }
}

// The links below `folder` that lead outside it, followed as far as what they pass exists and
// then as written. A loop leads nowhere.
std::set<std::string> LinksLeadingOutside(const std::string& folder) {
  const fs::path root = fs::canonical(folder);
  std::set<std::string> outside;
  for (auto item = fs::recursive_directory_iterator(root); item != fs::end(item); ++item) {
    if (!item->is_symlink()) continue;
    std::error_code error;
    const fs::path leads = fs::weakly_canonical(item->path(), error);
    if (error) continue;
    const fs::path relative = leads.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..")
      outside.insert(item->path().lexically_relative(root).string());
  }
  return outside;
}

std::string FixturePath(const std::string& name) {
  return std::string(KOLVANE_SOURCE_DIR) + "/tests/operations_extract/fixtures/" + name;
}

TEST_F(ExtractLinksTest, AChainOfLinksEachInsideOnItsOwnDoesNotLeadOutside) {
  // "b" climbs out once the twelve links "a1".."a12", each a link to ".", are made after it.
  OpenArchive(FixturePath("link-chain-escape.zip"));
  const std::string raised = RaisedText([&] { control_.ExtractFile(u"*"); });
  EXPECT_NE(raised.find("the link's target is absolute or leads outside the destination: b)"),
            std::string::npos)
      << raised;
  EXPECT_EQ(LinksLeadingOutside(Out("")), std::set<std::string>());
  EXPECT_FALSE(fs::is_symlink(Out("b")));
  EXPECT_EQ(fs::read_symlink(Out("a12")), ".");
  // One entry by its name is judged with what is on disk: the links there already are
  // another extraction's, and the target may not pass through them.
  EXPECT_NE(RaisedText([&] { control_.ExtractFile(u"b"); }).find("leads outside"),
            std::string::npos);
  EXPECT_FALSE(fs::is_symlink(Out("b")));
}

TEST_F(ExtractLinksTest, LinksAreJudgedTogetherInWhateverOrderTheyCome) {
  const struct {
    const char* name;
    std::vector<RawEntry> entries;
    std::set<std::string> refused;
  } cases[] = {
      {"later", {LinkEntry("b", "a/../x"), LinkEntry("a", ".")}, {"b"}},
      {"earlier", {LinkEntry("a", "."), LinkEntry("b", "a/../x")}, {"b"}},
      {"deeper",  // "c" is inside only while "L" is; "L" is turned outside by "a"
       {LinkEntry("L", "a/../s1/s2"), LinkEntry("c", "L/../../x"), LinkEntry("a", ".")},
       {"L", "c"}},
      {"loop", {LinkEntry("p", "q/x"), LinkEntry("q", "p/y")}, {"p"}},
      {"in-folder",  // a link in a folder made for another link's target
       {LinkEntry("s/t", "../.."), LinkEntry("u", "s/t")}, {"s/t"}},
      {"inside",
       {LinkEntry("lib", "real/lib64"), {"real/lib64/f", "f"}, LinkEntry("x", "lib/../f2"),
        {"real/f2", "f2"}, LinkEntry("tool", "cur/bin/run"), LinkEntry("cur", "v2"),
        {"v2/bin/run", "run"}, LinkEntry("up", "real/lib64/../..")},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseOutputFolder(c.name);
    OpenRaw(c.entries, std::string(c.name) + ".zip");
    const std::string raised = RaisedText([&] { control_.ExtractFile(u"*"); });
    EXPECT_EQ(raised.empty(), c.refused.empty()) << raised;
    EXPECT_EQ(LinksLeadingOutside(Out("")), std::set<std::string>());
    for (const RawEntry& entry : c.entries) {
      if (entry.externalAttributes >> 16 != 0120777) continue;
      if (c.refused.count(entry.name))
        EXPECT_FALSE(fs::is_symlink(Out(entry.name))) << entry.name;
      else
        EXPECT_EQ(fs::read_symlink(Out(entry.name)), entry.data) << entry.name;
    }
  }
  EXPECT_EQ(ReadFileBytes(Out("tool")), "run");  // through two links, as they point
}

TEST_F(ExtractLinksTest, AFileAfterALinkOfItsNameTakesThePlace) {
  OpenRaw({LinkEntry("n", "target"), {"n", "the later entry"}, {"target", "t"}});
  EXPECT_EQ(control_.ExtractFile(u"*"), 0);
  EXPECT_FALSE(fs::is_symlink(Out("n")));
  EXPECT_EQ(ReadFileBytes(Out("n")), "the later entry");
}

TEST_F(ExtractLinksTest, AnEntryThousandsOfFoldersDeepLeavesDescriptorsForTheOthers) {
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit lowered = old;
  if (lowered.rlim_cur > 256) lowered.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  OpenArchive(FixturePath("deep1500.zip"));
  const std::string deep = Ansi(control_.StoredName(0));
  int32_t result = -1;
  const std::string raised = RaisedText([&] { result = control_.ExtractFile(u"*"); });
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(raised, "");
  EXPECT_EQ(result, 0);
  EXPECT_GT(deep.size(), 3000u);
  EXPECT_TRUE(fs::is_regular_file(Out(deep)));
  EXPECT_EQ(ReadFileBytes(Out("ok.txt")), "ok\n");
  EXPECT_EQ(ReadFileBytes(Out("ok2.txt")), "ok\n");
}

TEST_F(ExtractLinksTest, UnixPermissionsAreRestoredWithoutSetUserIdOrSticky) {
  const struct {
    const char* name;
    uint32_t mode;
    uint32_t expected;
  } cases[] = {
      {"plain", 0100644, 0644},    {"program", 0100755, 0755}, {"setuid", 0104755, 0755},
      {"setgid", 0102750, 0750},   {"sticky", 0101777, 0777},  {"private", 0100400, 0400},
      {"folder/", 0042755, 0755},  {"closed/", 0040500, 0500},
  };
  std::vector<RawEntry> entries;
  for (const auto& c : cases) entries.push_back(UnixEntry(c.name, "", c.mode));
  entries.push_back({"closed/inside.txt", "made before the folder closed"});
  OpenRaw(entries);
  EXPECT_EQ(control_.ExtractFile(u"*"), 0);
  for (const auto& c : cases) {
    std::string path = Out(c.name);
    if (path.back() == '/') path.pop_back();
    EXPECT_EQ(PermissionsOf(path), c.expected) << c.name;
  }
  EXPECT_EQ(ReadFileBytes(Out("closed/inside.txt")), "made before the folder closed");
  fs::permissions(Out("closed"), fs::perms::owner_all);  // so that the folder can be removed
}

TEST_F(ExtractLinksTest, ExactTimesWinOverTheDosFieldsInEveryTimeZone) {
  const uint32_t seconds = 993479420;  // 2001-06-25 14:30:20 UTC
  // 2001-06-25 14:30:20.1234567 UTC in 100 ns steps since 1601.
  const uint64_t ticks = (uint64_t{seconds} + 11644473600ull) * 10000000ull + 1234567;
  RawEntry unix("ut.txt", "u");
  unix.centralExtra = TimestampExtra(seconds);
  RawEntry ntfs("ntfs.txt", "n");
  ntfs.centralExtra = NtfsExtra(ticks);
  RawEntry both("both.txt", "b");  // NTFS first, whichever block comes first
  both.centralExtra = TimestampExtra(seconds + 100) + NtfsExtra(ticks);
  RawEntry broken("broken.txt", "x");  // a block that claims more bytes than there are
  broken.centralExtra = std::string("UT\x09\x00\x01", 5) + Le32(seconds);
  for (const char* zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "IST-5:30", "<+14>-14"}) {
    SCOPED_TRACE(zone);
    ScopedTimeZone timeZone(zone);
    OpenRaw({unix, ntfs, both, broken});
    EXPECT_EQ(control_.ExtractFile(u"*"), 0);
    EXPECT_EQ(ModifiedAt(Out("ut.txt")).tv_sec, seconds);
    EXPECT_EQ(ModifiedAt(Out("ntfs.txt")).tv_sec, seconds);
    EXPECT_EQ(ModifiedAt(Out("ntfs.txt")).tv_nsec, 123456700);
    EXPECT_EQ(ModifiedAt(Out("both.txt")).tv_sec, seconds);
    // Without a usable block the DOS fields count as local time, as before.
    struct tm local {};
    local.tm_year = 101, local.tm_mon = 5, local.tm_mday = 15;
    local.tm_hour = 14, local.tm_min = 30, local.tm_sec = 20, local.tm_isdst = -1;
    EXPECT_EQ(ModifiedAt(Out("broken.txt")).tv_sec, mktime(&local));
  }
}

TEST_F(ExtractLinksTest, ADateTheHostChangesIsLocalTimeEvenWithAnExactTime) {
  RawEntry entry("ut.txt", "u");
  entry.centralExtra = TimestampExtra(993479420);
  OpenRaw({entry});
  handler_->thenUnzip = [](Text&, Date& date, int32_t&, int32_t&) { date += 1.0; };
  EXPECT_EQ(control_.ExtractFile(u"ut.txt"), 0);
  struct tm local {};
  local.tm_year = 101, local.tm_mon = 5, local.tm_mday = 16;  // the DOS date plus one day
  local.tm_hour = 14, local.tm_min = 30, local.tm_sec = 20, local.tm_isdst = -1;
  EXPECT_EQ(ModifiedAt(Out("ut.txt")).tv_sec, mktime(&local));
}

TEST_F(ExtractLinksTest, AFileThatCouldNotBeWrittenIsNotLeftBehind) {
  const std::string data = RandomBytes(300000, 3);
  OpenRaw({{"new.bin", data}, {"old.txt", data}});
  WriteFileBytes(Out("old.txt"), "the previous version");
  // Every write of the data fails in turn: the first, one in the middle, the last.
  for (int failing : {1, 3, 5}) {
    SCOPED_TRACE(failing);
    for (const char* name : {"new.bin", "old.txt"}) {
      platform::ResetFaults();
      platform::InjectFault(platform::FaultPoint::Write, failing);
      EXPECT_EQ(RaisedText([&] { control_.ExtractFile(Wide(name)); }), TextWriteError);
      platform::ResetFaults();
    }
    EXPECT_FALSE(fs::exists(Out("new.bin")));
    EXPECT_EQ(ReadFileBytes(Out("old.txt")), "the previous version");
    for (const auto& item : fs::directory_iterator(Out("")))  // no temporary file stays
      EXPECT_TRUE(item.path().filename() == "old.txt") << item.path();
  }
  EXPECT_EQ(control_.ExtractFile(u"new.bin"), 0);
  EXPECT_TRUE(ReadFileBytes(Out("new.bin")) == data);
}

TEST_F(ExtractLinksTest, AFullDeviceTheHostChoseStaysADevice) {
  OpenRaw({{"a.txt", std::string(200000, 'a')}});
  handler_->thenUnzip = [](Text& name, Date&, int32_t&, int32_t&) { name = u"/dev/full"; };
  EXPECT_EQ(RaisedText([&] { control_.ExtractFile(u"a.txt"); }), TextWriteError);
  struct stat info;
  ASSERT_EQ(stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
}  // namespace kolvane::testing
#endif  // _WIN32
