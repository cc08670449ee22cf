// The five properties: defaults, the change handlers' rules, and what marks the state modified.
#include <gtest/gtest.h>

#include <climits>

#include "control/control_test_access.h"
#include "kolvane/ui_hooks.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "support/test_files.h"

namespace kolvane {
namespace {

TEST(Properties, NewControlHasTheDefaults) {
  CKolvaneCtrl control;
  EXPECT_EQ(control.GetPassword(), u"");
  EXPECT_TRUE(control.GetProcessSubfolders());
  EXPECT_TRUE(control.GetPreservePaths());
  EXPECT_EQ(control.GetBasePath(), u"");
  EXPECT_EQ(control.GetCompressionLevel(), 6);
  EXPECT_FALSE(control.IsModified());
}

TEST(Properties, CompressionLevelIsClampedToZeroThroughNine) {
  // The extremes of int32_t are included so that the clamping must hold without overflow.
  const std::pair<int32_t, int32_t> cases[] = {{-5, 0}, {12, 9},         {9, 9},      {0, 0},
                                               {5, 5},  {INT_MIN, 0},    {INT_MAX, 9}};
  CKolvaneCtrl control;
  for (auto [given, expected] : cases) {
    control.SetCompressionLevel(given);
    EXPECT_EQ(control.GetCompressionLevel(), expected) << given;
  }
}

TEST(Properties, BasePathTakesTheLinuxRootedForm) {
  // A relative value is taken below the current folder when it is set.
  const Text here = platform::AnsiToText(platform::CurrentFolder());
  const Text below = here == u"/" ? here : here + u"/";
  const std::pair<Text, Text> cases[] = {
      {u"", u""},
      {u"/data", u"/data/"},
      {u"/data/", u"/data/"},
      {u"/", u"/"},
      {u"data\\files", below + u"data\\files/"},
      {u"x", below + u"x/"},
      {u"restore-here/", below + u"restore-here/"},
      {u"/d\u00e9j\u00e0", u"/d\u00e9j\u00e0/"},
  };
  CKolvaneCtrl control;
  for (const auto& [given, expected] : cases) {
    control.SetBasePath(given);
    EXPECT_EQ(control.GetBasePath(), expected);
  }
}

TEST(Properties, APasswordHoldingANulIsRefusedAndBasePathEndsAtIt) {
  CKolvaneCtrl control;
  control.SetPassword(u"old");
  // Cut at the NUL, it would encrypt with another password than the one given.
  EXPECT_THROW(control.SetPassword(Text(u"se\0cret", 7)), AutomationError);
  EXPECT_EQ(control.GetPassword(), u"old");
  control.SetPassword(u"p\u00e4ss");
  EXPECT_EQ(control.GetPassword(), u"p\u00e4ss");
  control.SetBasePath(Text(u"/a\0/b", 5));
  EXPECT_EQ(control.GetBasePath(), u"/a/");
}

TEST(Properties, ThePasswordAndTheChangeHandlersMarkTheStateModified) {
  CKolvaneCtrl control;
  control.SetProcessSubfolders(false);
  control.SetPreservePaths(false);
  EXPECT_FALSE(control.IsModified());
  control.SetCompressionLevel(6);  // its present value still counts
  EXPECT_TRUE(control.IsModified());
  control.SetModified(false);
  control.SetBasePath(u"");
  EXPECT_TRUE(control.IsModified());
  control.SetModified(false);
  control.SetPassword(u"secret");  // persisted, so a change to save
  EXPECT_TRUE(control.IsModified());
  control.SetModified(false);
  EXPECT_THROW(control.SetPassword(Text(u"a\0b", 3)), AutomationError);
  EXPECT_FALSE(control.IsModified()) << "a refused password changes nothing";
}

TEST(Properties, ResetRestoresDefaultsAndEndsTheSession) {
  testing::TempDir folder;
  CKolvaneCtrl control;
  control.SetPassword(u"pw");
  control.SetProcessSubfolders(false);
  control.SetPreservePaths(false);
  control.SetBasePath(u"/out");
  control.SetCompressionLevel(1);
  control.CreateZip(platform::AnsiToText(folder.File("reset.zip")), u"note");
  Progress& progress = ControlTestAccess::OverallProgress(control);
  Progress::Scope running(progress);  // as if a handler of a running call reset the control
  progress.Start(10);

  control.OnResetState();
  EXPECT_EQ(control.GetPassword(), u"");
  EXPECT_TRUE(control.GetProcessSubfolders());
  EXPECT_TRUE(control.GetPreservePaths());
  EXPECT_EQ(control.GetBasePath(), u"");
  EXPECT_EQ(control.GetCompressionLevel(), 6);
  EXPECT_EQ(ControlTestAccess::SessionOf(control).Writer(), nullptr);
  EXPECT_EQ(ControlTestAccess::SessionOf(control).Path(), "");
  EXPECT_FALSE(progress.Running());
  EXPECT_FALSE(progress.HasTotal());
  // The archive being created was finished: an end record followed by its comment.
  std::string bytes = testing::ReadFileBytes(folder.File("reset.zip"));
  ASSERT_EQ(bytes.size(), 22u + 4);
  EXPECT_EQ(bytes.substr(0, 4), "PK\x05\x06");
  EXPECT_EQ(bytes.substr(22), "note");
}

TEST(AboutBox, ShowsNameAndVersionThroughTheHostsHook) {
  CKolvaneCtrl control;
  control.AboutBox();  // without a hook: nothing to show, nothing fails
  int shown = 0;
  // SetAboutBoxHook returns the hook it replaces, which is kept so that it can be put back.
  AboutBoxHook previous = SetAboutBoxHook([&](const AboutBoxContent& box) {
    ++shown;
    EXPECT_EQ(box.title, u"About Kolvane Control");
    EXPECT_EQ(box.text, u"Kolvane Control, Version 3.3");
    EXPECT_EQ(box.button, u"Close");
  });
  control.AboutBox();
  // The lambda refers to the local `shown`, so it must not stay installed after this test returns.
  SetAboutBoxHook(previous);
  // This call comes after the hook was put back, so the count must stay at 1.
  control.AboutBox();
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace kolvane
