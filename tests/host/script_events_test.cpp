// Events reaching a script host's sinks through the control's connection point, and the
// About box through the host's hook, with the control made by CreateObject.
#include "host/host_fixture.h"
#include "kolvane/control_user_interface.h"
#include "kolvane/events.h"
#include "support/program_output.h"

namespace kolvane {
namespace {

using ScriptEvents = HostTest;

// Finds the event interface through the class information, as a host without compiled-in
// identifiers would. The returned point belongs to the control and must not be used after it.
ConnectionPoint& EventPoint(testing::ScriptObject& control) {
  auto* container = QueryInterface<ConnectionPointContainer>(control.object());
  auto* classInfo = QueryInterface<ProvideClassInfo>(control.object());
  EXPECT_NE(container, nullptr);
  EXPECT_NE(classInfo, nullptr);
  ConnectionPoint* point = container->FindConnectionPoint(classInfo->GetEventInterface()->iid);
  EXPECT_NE(point, nullptr);
  return *point;
}

TEST_F(ScriptEvents, SinksRunInOrderSeeEachOthersValuesAndMayFailOrLeave) {
  testing::ScriptObject control = NewControl();
  ConnectionPoint& point = EventPoint(control);
  std::vector<std::string> calls;
  // Declared before the sinks because the leaving one captures it by reference. Advise fills it in
  // before the first event is fired.
  uint32_t leavingCookie = 0;

  auto first = std::make_shared<testing::ScriptSink>();
  first->onEvent = [&](DispId id, std::span<Variant> a) {
    EXPECT_EQ(id, eventid::GetData);
    calls.push_back("first");
    // Checked on both events, so the block must be emptied again between them and not still hold
    // the text of the first one.
    EXPECT_EQ(a[1].type(), VarType::Empty);  // the block arrives empty
    return a[1].Assign(Variant(u"abc"));
  };
  auto failing = std::make_shared<testing::ScriptSink>();
  failing->onEvent = [&](DispId, std::span<Variant>) {
    calls.push_back("failing");
    // A failing sink must neither stop the sinks after it nor lose the value set before it.
    return DispException;
  };
  auto joining = std::make_shared<testing::ScriptSink>();
  joining->onEvent = [&](DispId, std::span<Variant>) {
    calls.push_back("joining");
    return SOk;
  };
  uint32_t joiningCookie = 0;
  auto leaving = std::make_shared<testing::ScriptSink>();
  leaving->onEvent = [&](DispId, std::span<Variant>) {
    calls.push_back("leaving");
    // The list of sinks changes while it is being called, so the call in progress has to work
    // independently of that change.
    EXPECT_EQ(point.Unadvise(leavingCookie), SOk);         // disconnecting inside a handler
    EXPECT_EQ(point.Advise(joining, &joiningCookie), SOk);  // connecting: from the next event
    return SOk;
  };
  int events = 0;
  auto last = std::make_shared<testing::ScriptSink>();
  last->onEvent = [&](DispId, std::span<Variant> a) {
    calls.push_back("last");
    EXPECT_EQ(a[1].textValue(), u"abc");  // what the first sink left
    a[1].Assign(Variant(a[1].textValue() + u"def"));
    // The third argument ends the data. It is set on the second event, after two blocks of six
    // characters, which makes up the 12 announced in AddFileFromMemory.
    if (++events == 2) a[2].Assign(Variant(true));
    return SOk;
  };
  // The third element stays unused, since the leaving sink keeps its cookie in its own variable.
  uint32_t cookies[4] = {};
  ASSERT_EQ(point.Advise(first, &cookies[0]), SOk);
  ASSERT_EQ(point.Advise(failing, &cookies[1]), SOk);
  ASSERT_EQ(point.Advise(leaving, &leavingCookie), SOk);
  ASSERT_EQ(point.Advise(last, &cookies[3]), SOk);

  const std::string archive = folder.File("memory.zip");
  ASSERT_TRUE(control.Get("CreateZip", {Variant(Text(archive.begin(), archive.end())), Variant(u"")}) ==
              Variant(0));
  // The arguments are the name, the size of 12, a date whose fraction .5 means noon, the
  // attributes and an empty text. The call returns only after the sinks have supplied the data.
  testing::ScriptResult added = control.Call(
      "AddFileFromMemory", {Variant(u"mem.txt"), Variant(12), Variant::FromDate(37057.5),
                            Variant(0x20), Variant(u"")});
  ASSERT_EQ(added.status, SOk) << std::string(added.exception.description.begin(),
                                              added.exception.description.end());
  // The first event reaches the four sinks in the order they connected, without the one that
  // joined during it. In the second the leaving sink is gone and the new one comes last.
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "failing", "leaving", "last", "first",
                                             "failing", "last", "joining"}));
  EXPECT_TRUE(control.Get("Close") == Variant(0));

  // The cookie was given up inside the handler, so a second disconnect finds nothing.
  EXPECT_EQ(point.Unadvise(leavingCookie), ConnectNoConnection);
  for (uint32_t cookie : {cookies[0], cookies[1], cookies[3], joiningCookie})
    EXPECT_EQ(point.Unadvise(cookie), SOk);

  if (!testing::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  std::string content;
  ASSERT_EQ(testing::RunProgram({"python3", "-c",
                                 "import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('mem.txt').decode())",
                                 archive},
                                &content),
            0);
  // Each event contributes abc from the first sink and def from the last, and the two blocks are
  // stored one after the other.
  EXPECT_EQ(content, "abcdefabcdef");
}

TEST_F(ScriptEvents, AboutBoxGoesToTheHookTheHostInstalledInTheModule) {
  testing::ScriptObject control = NewControl();
  auto* ui = QueryInterface<ControlUserInterface>(control.object());
  ASSERT_NE(ui, nullptr);
  std::vector<AboutBoxContent> shown;
  // The hook captures the local vector by reference, so it has to be taken out before the test
  // ends. The setter hands back the earlier hook for that purpose.
  AboutBoxHook previous = ui->SetAboutBoxHook([&](const AboutBoxContent& c) { shown.push_back(c); });
  testing::ScriptResult result = control.Call("AboutBox");
  EXPECT_EQ(result.status, SOk);
  EXPECT_TRUE(result.value.isEmpty());
  ui->SetAboutBoxHook(std::move(previous));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, u"About Kolvane Control");
  EXPECT_EQ(shown[0].text, u"Kolvane Control, Version 3.3");
  EXPECT_EQ(shown[0].button, u"Close");
  EXPECT_EQ(control.Call("AboutBox").status, SOk);  // no hook: nothing shown, no failure
  // The count is still one, which shows that the second call no longer reached the removed hook.
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace kolvane
