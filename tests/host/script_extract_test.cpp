// Reading entries through dispatch from a script host: DataIn blocks reaching a sink, the
// Cancel convention, a handler that closes the archive under the running method, and the
// errors of opening an entry's data as exception information.
#include "host/host_fixture.h"
#include "kolvane/events.h"
#include "support/program_output.h"

namespace kolvane {
namespace {

// Widens each byte to one 16-bit unit without decoding anything, so the path comes out right only
// when it is plain ASCII.
Variant PathText(const std::string& path) { return Variant(Text(path.begin(), path.end())); }

class ScriptExtract : public HostTest {
 protected:
  // GTEST_SKIP and a failed ASSERT in SetUp both keep the test body from running, so the tests
  // below can rely on an archive with both entries being there.
  void SetUp() override {
    HostTest::SetUp();
    if (!testing::HaveTool("zip")) GTEST_SKIP() << "zip missing";
    content = testing::SampleText(5000);
    testing::WriteFileBytes(folder.File("a.txt"), content);
    testing::WriteFileBytes(folder.File("secret.txt"), "hidden words");
    archive = folder.File("peer.zip");
    // The words after the script become $0, $1 and $2, so paths need no quoting of their own. The
    // cd makes zip store bare names. The second zip run adds to the first one's archive, which
    // leaves a.txt plain at index 0 and secret.txt encrypted with "pw" at index 1.
    ASSERT_EQ(testing::RunProgram({"sh", "-c", "cd \"$1\" && zip -q \"$2\" a.txt && zip -q -P pw \"$2\" secret.txt",
                                   "sh", folder.path().string(), archive}),
              0);
  }

  // A control with `sink` connected and the archive open.
  testing::ScriptObject OpenWithSink(std::shared_ptr<testing::ScriptSink> sink) {
    testing::ScriptObject control = NewControl();
    auto* container = QueryInterface<ConnectionPointContainer>(control.object());
    auto* classInfo = QueryInterface<ProvideClassInfo>(control.object());
    uint32_t cookie = 0;
    // The checks here are EXPECT, since an ASSERT can't be used in a function that returns a
    // value.
    EXPECT_EQ(container->FindConnectionPoint(classInfo->GetEventInterface()->iid)->Advise(sink, &cookie), SOk);
    EXPECT_TRUE(control.Get("OpenZip", {PathText(archive)}) == Variant(0));
    return control;
  }

  std::string content, archive;
};

struct Block {
  int32_t position;
  std::string text;
  int32_t endOfData;
};

// The 5,000 bytes arrive as 2,048 + 2,048 + 904, at positions 0, 2048 and 4096. A fourth event
// carries no text, the total as its position and -1 as its end mark.
TEST_F(ScriptExtract, DataInDeliversEveryBlockThenTheEnd) {
  auto sink = std::make_shared<testing::ScriptSink>();
  std::vector<Block> blocks;
  sink->onEvent = [&](DispId id, std::span<Variant> a) {
    EXPECT_EQ(id, eventid::DataIn);
    EXPECT_EQ(a[2].type(), VarType::Text);  // a string variant, by value
    EXPECT_FALSE(a[2].isReference());
    // Cancel is the by-reference argument: what the handler assigns to it travels back to the
    // running method.
    EXPECT_TRUE(a[3].isReference());
    const Text& text = a[2].textValue();
    blocks.push_back({a[1].longValue(), std::string(text.begin(), text.end()), a[4].longValue()});
    return SOk;
  };
  testing::ScriptObject control = OpenWithSink(sink);
  EXPECT_TRUE(control.Get("ExtractToMemory", {Variant(u"a.txt")}) == Variant(0));
  // An ASSERT, because the lines below index blocks 0 to 3 without a further check.
  ASSERT_EQ(blocks.size(), 4u);
  std::string joined;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(blocks[i].position, static_cast<int32_t>(i * 2048));
    EXPECT_EQ(blocks[i].endOfData, 0);
    joined += blocks[i].text;
  }
  EXPECT_EQ(joined, content);
  EXPECT_EQ(blocks[3].position, 5000);
  EXPECT_EQ(blocks[3].text, "");
  EXPECT_EQ(blocks[3].endOfData, -1);
}

TEST_F(ScriptExtract, CancelAsTextOneStopsTheReadingButTheEndFollows) {
  auto sink = std::make_shared<testing::ScriptSink>();
  std::vector<int32_t> positions;
  sink->onEvent = [&](DispId, std::span<Variant> a) {
    positions.push_back(a[1].longValue());
    // The status of the conversion is also the handler's return value, so a text that could not be
    // converted would reach the control as a failed event.
    return a[3].Assign(Variant(u"1"));  // a script's text, converted into the long variable
  };
  testing::ScriptObject control = OpenWithSink(sink);
  EXPECT_TRUE(control.Get("ExtractToMemory", {Variant(u"a.txt")}) == Variant(0));
  // One block of 2,048 bytes was delivered. The second event is the closing one, and its position
  // is the number of bytes handed over so far, not the start of another block.
  EXPECT_EQ(positions, (std::vector<int32_t>{0, 2048}));
}

TEST_F(ScriptExtract, AHandlerThatClosesTheArchiveLeavesTheControlUsable) {
  auto sink = std::make_shared<testing::ScriptSink>();
  // The sink has to exist before the control it is connected to, so the handler reaches the
  // control through a pointer that is filled in just before the call that fires events.
  testing::ScriptObject* control = nullptr;
  int events = 0;
  sink->onEvent = [&](DispId, std::span<Variant>) {
    if (++events == 1) {
      EXPECT_TRUE(control->Get("Close") == Variant(0));
    }
    return SOk;
  };
  testing::ScriptObject opened = OpenWithSink(sink);
  control = &opened;
  testing::ScriptResult result = opened.Call("ExtractToMemory", {Variant(u"a.txt")});
  // Either outcome is accepted, as this test is about the state afterwards: FileCount must report
  // that no archive is open, and a new OpenZip must find both entries again.
  EXPECT_TRUE(result.status == SOk || result.status == DispException);
  EXPECT_EQ(opened.Call("FileCount").exception.code, static_cast<Scode>(0x800A7D00));
  EXPECT_TRUE(opened.Get("OpenZip", {PathText(archive)}) == Variant(0));
  EXPECT_TRUE(opened.Get("FileCount") == Variant(2));
}

TEST_F(ScriptExtract, EntryDataErrorsArriveWithCodeDescriptionAndSource) {
  testing::ScriptObject control = OpenWithSink(std::make_shared<testing::ScriptSink>());
  auto expectError = [&](const char* name, uint32_t code, const char16_t* description) {
    testing::ScriptResult result = control.Call("TestFile", {PathText(name)});
    // An ASSERT inside the lambda leaves only the lambda, so the remaining names are still tried.
    ASSERT_EQ(result.status, DispException) << name;
    EXPECT_EQ(static_cast<uint32_t>(result.exception.code), code) << name;
    EXPECT_EQ(result.exception.description, description) << name;
    EXPECT_EQ(result.exception.source, u"kolvane") << name;
  };
  expectError("missing.txt", 0x800A7D04, u"File not found in ZIP.");
  expectError("secret.txt", 0x800A7D02, u"No password!");
  // The low 16 bits hold the plain error number: 0x7D02 is 32002.
  EXPECT_EQ(control.Call("TestFile", {Variant(u"secret.txt")}).exception.code & 0xFFFF, 32002);

  // A wrong password fails the one-byte check, except by a 1 in 256 chance each.
  int refused = 0;
  for (const char16_t* wrong : {u"w1", u"w2", u"w3", u"w4", u"w5"}) {
    control.Put("Password", Variant(wrong));
    testing::ScriptResult result = control.Call("TestFile", {Variant(u"secret.txt")});
    // A password that slips past the check gives a result that isn't pinned down here, so only the
    // refusals are examined.
    if (result.status == DispException) {
      EXPECT_EQ(static_cast<uint32_t>(result.exception.code), 0x800A7D01u);
      EXPECT_EQ(result.exception.description, u"Wrong password!");
      ++refused;
    }
  }
  // All five would slip through only once in 256^5 runs, about one in a trillion, so asking for a
  // single refusal keeps the test steady.
  EXPECT_GE(refused, 1);
  control.Put("Password", Variant(u"pw"));
  EXPECT_TRUE(control.Get("TestFile", {Variant(u"secret.txt")}) == Variant(0));
}

}  // namespace
}  // namespace kolvane
