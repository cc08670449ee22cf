// The operations' edge cases as a script host meets them: each case calls one method by name
// on a control made by CreateObject, with a dispatch sink connected that records every event
// and may answer it through the by-reference arguments; the case states the result, the
// events and what the archive or the output folder holds afterwards. Then handlers that call
// the control back (Close, OpenZip, TestFile, property sets) from inside each kind of event.
#include <filesystem>
#include <functional>

#include "host/host_fixture.h"
#include "kolvane/events.h"
#include "support/raw_zip.h"

namespace kolvane {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Keeps the low byte of each 16-bit unit, which is enough to compare names and messages in ASCII
// with ordinary string literals.
std::string Narrow(const Text& text) { return std::string(text.begin(), text.end()); }
Variant Wide(const std::string& text) { return Variant(Text(text.begin(), text.end())); }

// An id outside the list is logged as "?", so an unexpected event makes the comparison of the
// event lines fail instead of passing unnoticed.
const char* EventName(DispId id) {
  switch (id) {
    case eventid::Status: return "Status";
    case eventid::DataIn: return "DataIn";
    case eventid::GetData: return "GetData";
    case eventid::UnzipPreprocessFile: return "Unzip";
    case eventid::ZipPreprocessFile: return "Zip";
    case eventid::OverallStatus: return "Overall";
    default: return "?";
  }
}

// An answer to the n-th event (counted from 0 over all events of the call).
using Answer = std::function<void(DispId, std::span<Variant>, int n)>;

// Sets the by-reference Cancel (last or fourth argument) of every event of one kind.
Answer CancelIn(DispId kind, Variant value, const std::string& onlyName = "") {
  // Capturing by value copies the string behind onlyName as well. That is needed because the
  // answer is kept in a case table and runs long after the default argument has gone.
  return [=](DispId id, std::span<Variant> a, int) {
    if (id != kind) return;
    // A substring test, because UnzipPreprocessFile passes the full target path while the cases
    // give just the entry's name.
    if (!onlyName.empty() && Narrow(a[0].textValue()).find(onlyName) == std::string::npos) return;
    // DataIn has its end mark after Cancel, so Cancel is at index 3 there. In the other events
    // that are answered this way it is the last argument.
    a[id == eventid::DataIn ? 3 : a.size() - 1].Assign(value);
  };
}

struct Case {
  const char* label;
  bool create;  // true: a new archive (CreateZip); false: a copy of the sample archive
  const char* method;
  std::vector<Variant> arguments;
  // Null means that the events are only recorded, and their by-reference arguments go back as they
  // came.
  Answer answer;
  std::string result;  // the value as text, or "!" and the error's description
  Lines events;  // "Status five.txt 40 0" as the event arrives (before the answer); dates left
                 // out, the test folder as "@", texts longer than 20 characters as "<n chars>"
  Lines after;         // entries "name size" (adding) or files under out/ "path size" (extracting)
};

// The input files and the sample bytes are made once for each test, whereas Run builds the
// archive, the output folder, the sink and the control anew for every case. The cases of a table
// therefore don't depend on their order.
class ScriptOperationCases : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    in = folder.File("in") + "/";
    // Only the path is set; the folder isn't created. Both paths end in a slash because they are
    // joined to names directly and are also handed over as BasePath.
    out = folder.File("out") + "/";
    fs::create_directories(in + "d");
    testing::WriteFileBytes(in + "five.txt", testing::SampleText(5000));
    testing::WriteFileBytes(in + "one.txt", std::string(1000, '1'));
    testing::WriteFileBytes(in + "three.txt", std::string(3000, '3'));
    testing::WriteFileBytes(in + "empty.txt", "");
    testing::WriteFileBytes(in + "d/x.dat", "x");
    testing::WriteFileBytes(in + "d/y.dat", "yy");
    // The order and number of entries matter: Run lists additions from index 9, so a new entry
    // here means changing that number too. The sizes are chosen for the percentages, as "?.txt"
    // matches just a.txt and b.txt, 4,000 bytes together. The data of nul.bin is given with its
    // length, since a string made from the bare literal would end at the NUL.
    sample = testing::BuildRawZip({
        {"five.txt", testing::SampleText(5000)},
        {"a.txt", std::string(1000, 'a')},
        {"b.txt", std::string(3000, 'b')},
        {"docs/a.txt", "docs"},
        {"docs/", "", 0x2ACF73CA, 0, 0x10},
        {"empty.bin", ""},
        {"nul.bin", std::string("a\0b", 3)},
        {"crypt.bin", std::string(12, 'k') + "data", 0x2ACF73CA, 1},
        {"flip.bin", "abc"},
    });
    // The first match is the name in the local header, and the data follows right behind its 8
    // characters. Flipping the lowest bit turns "abc" into "`bc", the text that the DataIn case
    // expects.
    sample[sample.find("flip.bin") + 8] ^= 1;  // the data no longer has its CRC-32
  }

  // Builds a clean state, connects the sink, opens or creates the archive, makes the one call and
  // then compares three things: the result, the event lines and what is left on disk. An ASSERT
  // that fails in here ends this case only, and the loop in the test goes on with the next.
  void Run(const Case& c) {
    SCOPED_TRACE(c.label);
    const std::string archive = folder.File("case.zip");
    // Removing something that doesn't exist is no error for either call, so the first case needs
    // no special treatment.
    fs::remove(archive);
    fs::remove_all(out);
    auto sink = std::make_shared<testing::ScriptSink>();
    Lines events;
    sink->onEvent = [&](DispId id, std::span<Variant> a) {
      std::string line = EventName(id);
      for (const Variant& argument : a) {
        if (argument.type() == VarType::Date) continue;  // a local time: not the same everywhere
        std::string text = Narrow(ToText(argument));
        // Runs before the length check, so a long temporary path counts as one character. This
        // keeps the lines the same on every machine, for instance "@/out/five.txt".
        if (text.compare(0, folder.path().string().size(), folder.path().string()) == 0)
          text = std::string("@").append(text, folder.path().string().size());
        line += ' ';
        // Exactly 20 characters are still written out, which is the length of "C:\kept\as
        // given.dat". One more would turn the text into its count.
        if (text.size() > 20) {
          line.append("<").append(std::to_string(text.size())).append(" chars>");
        } else {
          line += text;
        }
      }
      // Taken before the line is added, so the first event has number 0.
      const int n = static_cast<int>(events.size());
      events.push_back(line);
      // The answer comes after the line is stored, so a line shows what the control sent. A Cancel
      // set in Status is thus first seen in the OverallStatus that follows: "Status five.txt 40
      // 0", then "Overall five.txt 40 1".
      if (c.answer) c.answer(id, a, n);
      return SOk;
    };
    testing::ScriptObject control = NewControl();
    auto* container = QueryInterface<ConnectionPointContainer>(control.object());
    auto* classInfo = QueryInterface<ProvideClassInfo>(control.object());
    uint32_t cookie = 0;
    // The sink is connected before the archive is opened or created, so an event fired by that
    // step would show up in the lines too. The expected lists hold none.
    ASSERT_EQ(container->FindConnectionPoint(classInfo->GetEventInterface()->iid)->Advise(sink, &cookie), SOk);
    if (c.create) {
      ASSERT_TRUE(control.Get("CreateZip", {Wide(archive), Variant(u"")}) == Variant(0));
    } else {
      testing::WriteFileBytes(archive, sample);
      ASSERT_TRUE(control.Get("OpenZip", {Wide(archive)}) == Variant(0));
    }
    // With a start position of 0, rfind can match only at the beginning, which makes this a test
    // for the prefix "Add".
    const bool adding = std::string(c.method).rfind("Add", 0) == 0;
    // BasePath is where AddFile looks for its sources and where ExtractFile puts its results, so
    // the direction of the call decides which folder it gets.
    control.Put("BasePath", Wide(adding ? in : out));

    testing::ScriptResult result = control.Call(c.method, c.arguments);
    // An exception is marked with "!", so that a description can't be mistaken for a returned
    // value such as "-105".
    const std::string got = result.status == DispException
                                ? "!" + Narrow(result.exception.description)
                                : Narrow(ToText(result.value));
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(events, c.events);

    Lines after;
    if (adding) {
      // The archive is closed and opened again, so the list comes from the file on disk and not
      // from the state the adding call left in the control.
      control.Get("Close");
      // A failed opening leaves the list empty, so a new archive to which nothing was added
      // matches an empty expectation whether or not it can be opened.
      if (control.Call("OpenZip", {Wide(archive)}).status == SOk) {
        const int32_t count = control.Get("FileCount").longValue();
        for (int32_t i = c.create ? 0 : 9; i < count; ++i)  // the sample's 9 entries come first
          after.push_back(Narrow(control.Get("Filename", {Variant(i)}).textValue()) + " " +
                          std::to_string(control.Get("FileSize", {Variant(i)}).longValue()));
      }
    } else if (fs::exists(out)) {
      for (const auto& item : fs::recursive_directory_iterator(out))
        after.push_back(fs::relative(item.path(), out).string() + " " +
                        (item.is_directory() ? "folder" : std::to_string(item.file_size())));
      // A directory is walked in no fixed order. After sorting, a folder stands before its
      // contents, because the space in "docs folder" sorts before the slash in "docs/a.txt 4".
      std::sort(after.begin(), after.end());
    }
    EXPECT_EQ(after, c.after);
    // Lets go of case.zip before the next case removes it.
    control.Get("Close");
  }

  std::string in, out, sample;
};

TEST_F(ScriptOperationCases, AddFile) {
  // The name can be replaced through argument 0 and the file skipped through argument 4. After the
  // rename the second comparison sees the new name, so one event gets at most one of the two
  // answers.
  const Answer renameAndSkip = [](DispId id, std::span<Variant> a, int) {
    if (id != eventid::ZipPreprocessFile) return;
    if (a[0].textValue() == u"d/x.dat") a[0].Assign(Variant(u"C:\\kept\\as given.dat"));
    if (a[0].textValue() == u"d/y.dat") a[4].Assign(Variant(true));  // a script's True: -1
  };
  // Percentages are cut, not rounded: 2,048 of 5,000 is 40.96 and shows as 40, and 4,096 shows as
  // 81. In the list, three.txt's first block makes 3,048 of 4,000 bytes, 76 overall. The skipped
  // d/y.dat still counts in the total, so the one byte of d/x.dat is 33 percent of three. After a
  // Cancel the entry keeps the block already read, 2,048 bytes.
  const Case cases[] = {
      {"5,000 bytes: three blocks", true, "AddFile", {Variant(u"five.txt"), Variant(u"")}, nullptr, "0",
       {"Zip five.txt 32  0", "Status five.txt 40 0", "Overall five.txt 40 0", "Status five.txt 81 0",
        "Overall five.txt 81 0", "Status five.txt 100 0", "Overall five.txt 100 0"},
       {"five.txt 5000"}},
      {"a list of 1,000 and 3,000 bytes", true, "AddFile", {Variant(u"one.txt ; three.txt"), Variant(u"c")},
       nullptr, "0",
       {"Zip one.txt 32 c 0", "Status one.txt 100 0", "Overall one.txt 25 0", "Zip three.txt 32 c 0",
        "Status three.txt 68 0", "Overall three.txt 76 0", "Status three.txt 100 0",
        "Overall three.txt 100 0"},
       {"one.txt 1000", "three.txt 3000"}},
      {"an empty item ends the list", true, "AddFile", {Variant(u"one.txt;;three.txt"), Variant(u"")}, nullptr, "0",
       {"Zip one.txt 32  0", "Status one.txt 100 0", "Overall one.txt 100 0"}, {"one.txt 1000"}},
      {"Cancel 1 in the first Status keeps 2,048 bytes", false, "AddFile", {Variant(u"five.txt"), Variant(u"")},
       CancelIn(eventid::Status, Variant(1)), "0",
       {"Zip five.txt 32  0", "Status five.txt 40 0", "Overall five.txt 40 1"}, {"five.txt 2048"}},
      {"Cancel in OverallStatus alone stops as well", false, "AddFile", {Variant(u"five.txt"), Variant(u"")},
       CancelIn(eventid::OverallStatus, Variant(u"-1")), "0",
       {"Zip five.txt 32  0", "Status five.txt 40 0", "Overall five.txt 40 0"}, {"five.txt 2048"}},
      {"a folder: renamed and skipped files", true, "AddFile", {Variant(u"d\\"), Variant(u"")}, renameAndSkip, "0",
       {"Zip d/x.dat 32  0", "Status C:\\kept\\as given.dat 100 0", "Overall C:\\kept\\as given.dat 33 0",
        "Zip d/y.dat 32  0"},
       {"C:\\kept\\as given.dat 1"}},
      {"an empty file fires no progress", true, "AddFile", {Variant(u"empty.txt"), Variant(u"")}, nullptr, "0",
       {"Zip empty.txt 32  0"}, {"empty.txt 0"}},
      {"empty argument and unmatched pattern", true, "AddFile", {Variant(u"  "), Variant(u"")}, nullptr, "0", {}, {}},
      {"a named file that is missing", true, "AddFile", {Variant(u"none.txt"), Variant(u"")}, nullptr, "-1", {}, {}},
  };
  for (const Case& c : cases) Run(c);
}

TEST_F(ScriptOperationCases, AddFileFromMemory) {
  // Returns an answer that supplies the same piece at every event and sets the end mark together
  // with the last one. It relies on GetData being the only event of these calls, as n counts
  // events of all kinds.
  const auto pieces = [](int count, const char16_t* piece) -> Answer {
    return [=](DispId, std::span<Variant> a, int n) {
      EXPECT_TRUE(a[1].isEmpty());  // handed over empty every time
      a[1].Assign(Variant(piece));
      // With a count of 3 the mark is set at n = 2, in the same event that delivers the third
      // piece. That piece is still stored: three times "abc" gives 9 bytes.
      if (n + 1 == count) a[2].Assign(Variant(true));
    };
  };
  // The announced sizes, 100 and 5, differ from the 9 and 0 bytes delivered, and the stored size
  // follows the bytes. The event repeats the name as the script gave it, while the archive holds
  // it with a forward slash.
  const Case cases[] = {
      {"abc three times; FileSize has no effect", true, "AddFileFromMemory",
       {Variant(u"dir\\m.txt"), Variant(100), Variant::FromDate(37057.5), Variant(32), Variant(u"")},
       pieces(3, u"abc"), "0", {"GetData dir\\m.txt  0", "GetData dir\\m.txt  0", "GetData dir\\m.txt  0"},
       {"dir/m.txt 9"}},
      {"one empty piece with EndOfFile", false, "AddFileFromMemory",
       {Variant(u"e.txt"), Variant(5), Variant::FromDate(37057.5), Variant(0), Variant(u"")}, pieces(1, u""),
       "0", {"GetData e.txt  0"}, {"e.txt 0"}},
  };
  for (const Case& c : cases) Run(c);
}

TEST_F(ScriptOperationCases, ExtractFile) {
  // A skipped entry stays in the overall total: without a.txt, b.txt's blocks stand at 2,048 and
  // 3,000 of 4,000 bytes, so the call ends at 75. Backslashes are matched to stored slashes in a
  // pattern only; the single name "docs\a.txt" is not found. UnzipPreprocessFile comes before the
  // password is needed, which is why the encrypted entry shows that event and leaves no file.
  const Case cases[] = {
      {"5,000 bytes: three blocks", false, "ExtractFile", {Variant(u"five.txt")}, nullptr, "0",
       {"Unzip @/out/five.txt 0 0", "Status five.txt 40 0", "Overall five.txt 40 0", "Status five.txt 81 0",
        "Overall five.txt 81 0", "Status five.txt 100 0", "Overall five.txt 100 0"},
       {"five.txt 5000"}},
      {"pattern over 1,000 and 3,000 bytes", false, "ExtractFile", {Variant(u"?.txt")}, nullptr, "0",
       {"Unzip @/out/a.txt 0 0", "Status a.txt 100 0", "Overall a.txt 25 0", "Unzip @/out/b.txt 0 0",
        "Status b.txt 68 0", "Overall b.txt 76 0", "Status b.txt 100 0", "Overall b.txt 100 0"},
       {"a.txt 1000", "b.txt 3000"}},
      {"Cancel in UnzipPreprocessFile skips that entry only", false, "ExtractFile", {Variant(u"?.txt")},
       CancelIn(eventid::UnzipPreprocessFile, Variant(true), "a.txt"), "0",
       {"Unzip @/out/a.txt 0 0", "Unzip @/out/b.txt 0 0", "Status b.txt 68 0", "Overall b.txt 51 0",
        "Status b.txt 100 0", "Overall b.txt 75 0"},
       {"b.txt 3000"}},
      {"Cancel 1 in Status keeps 2,048 bytes", false, "ExtractFile", {Variant(u"five.txt")},
       CancelIn(eventid::Status, Variant(1)), "0",
       {"Unzip @/out/five.txt 0 0", "Status five.txt 40 0", "Overall five.txt 40 1"}, {"five.txt 2048"}},
      {"Cancel in OverallStatus alone stops as well", false, "ExtractFile", {Variant(u"five.txt")},
       CancelIn(eventid::OverallStatus, Variant(u"-1")), "0",
       {"Unzip @/out/five.txt 0 0", "Status five.txt 40 0", "Overall five.txt 40 0"}, {"five.txt 2048"}},
      {"a pattern with backslashes matches stored slashes", false, "ExtractFile", {Variant(u"docs\\*.txt")},
       nullptr, "0", {"Unzip @/out/docs/a.txt 0 0", "Status docs/a.txt 100 0", "Overall docs/a.txt 100 0"},
       {"docs folder", "docs/a.txt 4"}},
      {"a single name is looked up as given", false, "ExtractFile", {Variant(u"docs\\a.txt")}, nullptr,
       "!File not found in ZIP.", {}, {}},
      {"a folder entry fires nothing", false, "ExtractFile", {Variant(u"docs/")}, nullptr, "0", {},
       {"docs folder"}},
      {"damaged data keeps its bytes", false, "ExtractFile", {Variant(u"flip.bin")}, nullptr, "-105",
       {"Unzip @/out/flip.bin 0 0", "Status flip.bin 100 0", "Overall flip.bin 100 0"}, {"flip.bin 3"}},
      {"an encrypted entry without Password", false, "ExtractFile", {Variant(u"crypt.bin")}, nullptr,
       "!No password!", {"Unzip @/out/crypt.bin 0 0"}, {}},
  };
  for (const Case& c : cases) Run(c);
}

TEST_F(ScriptOperationCases, TestFileAndExtractToMemory) {
  // TestFile reports through Status alone and ExtractToMemory through DataIn alone. The position
  // counts bytes and not characters: nul.bin delivers just "a", yet its closing event stands at 3.
  // After a Cancel the closing event still comes, with the -1 left in Cancel, whereas damaged data
  // ends the call with -105 and no closing event.
  const Case cases[] = {
      {"TestFile of 5,000 bytes", false, "TestFile", {Variant(u"five.txt")}, nullptr, "0",
       {"Status five.txt 40 0", "Status five.txt 81 0", "Status five.txt 100 0"}, {}},
      {"ExtractToMemory of 5,000 bytes", false, "ExtractToMemory", {Variant(u"five.txt")}, nullptr, "0",
       {"DataIn five.txt 0 <2048 chars> 0 0", "DataIn five.txt 2048 <2048 chars> 0 0",
        "DataIn five.txt 4096 <904 chars> 0 0", "DataIn five.txt 5000  0 -1"},
       {}},
      {"an empty entry: only the end", false, "ExtractToMemory", {Variant(u"empty.bin")}, nullptr, "0",
       {"DataIn empty.bin 0  0 -1"}, {}},
      {"a block cut at its NUL", false, "ExtractToMemory", {Variant(u"nul.bin")}, nullptr, "0",
       {"DataIn nul.bin 0 a 0 0", "DataIn nul.bin 3  0 -1"}, {}},
      {"Cancel in the first DataIn", false, "ExtractToMemory", {Variant(u"five.txt")},
       CancelIn(eventid::DataIn, Variant(true)), "0",
       {"DataIn five.txt 0 <2048 chars> 0 0", "DataIn five.txt 2048  -1 -1"}, {}},
      {"Cancel 1 in the first Status", false, "TestFile", {Variant(u"five.txt")},
       CancelIn(eventid::Status, Variant(1)), "0", {"Status five.txt 40 0"}, {}},
      {"a folder entry", false, "ExtractToMemory", {Variant(u"docs/")}, nullptr, "0", {}, {}},
      {"a folder entry", false, "TestFile", {Variant(u"docs/")}, nullptr, "0", {}, {}},
      {"damaged data: no final DataIn", false, "ExtractToMemory", {Variant(u"flip.bin")}, nullptr, "-105",
       {"DataIn flip.bin 0 `bc 0 0"}, {}},
      {"damaged data", false, "TestFile", {Variant(u"flip.bin")}, nullptr, "-105", {"Status flip.bin 100 0"}, {}},
      {"no password", false, "TestFile", {Variant(u"crypt.bin")}, nullptr, "!No password!", {}, {}},
      {"no such entry", false, "ExtractToMemory", {Variant(u"none")}, nullptr, "!File not found in ZIP.", {}, {}},
  };
  for (const Case& c : cases) Run(c);
}

}  // namespace
}  // namespace kolvane

namespace kolvane {
namespace {

// What a handler does from inside an event, once, at the first event of its kind.
enum class Reaction { Close, OpenZip, TestFile, SetProperties };

// One combination of a running method, the event in which the handler steps in, and what it does
// there. The result is that of the outer method, not of the call made by the handler.
struct ReentrantCase {
  DispId event;
  const char* method;
  std::vector<Variant> arguments;
  Reaction reaction;
  std::string result;  // the value as text, or "!" and the error's description
};

class ScriptReentrancy : public HostTest {
 protected:
  void Run(const ReentrantCase& c) {
    // Indexed by the value of Reaction, so the order must follow the enumerators.
    static const char* const reactions[] = {"Close", "OpenZip", "TestFile", "SetProperties"};
    SCOPED_TRACE(std::string(EventName(c.event)) + " " + c.method + " " +
                 reactions[static_cast<int>(c.reaction)]);
    const std::string archive = folder.File("r.zip");
    // Written anew for each case, so entries added by an earlier case are gone and other.txt is at
    // index 1 again.
    testing::WriteFileBytes(archive, testing::BuildRawZip({{"five.txt", testing::SampleText(5000)},
                                                           {"other.txt", "other"}}));
    // The source file for AddFile, which is given the test folder itself as its base path.
    testing::WriteFileBytes(folder.File("five.txt"), testing::SampleText(5000));
    testing::ScriptObject control = NewControl();
    auto sink = std::make_shared<testing::ScriptSink>();
    bool reacted = false;
    testing::TempDir elsewhere;  // a base path changed mid-call may be written to
    sink->onEvent = [&](DispId id, std::span<Variant> a) {
      // The flag is still false at the first GetData and true at the second, so the entry consists
      // of two "abc" pieces and the reaction falls between them.
      if (id == eventid::GetData) a[2].Assign(Variant(reacted));  // two pieces, then the end
      if (id == eventid::GetData) a[1].Assign(Variant(u"abc"));
      // The flag is set before the reaction runs. A TestFile called from a Status handler fires
      // Status itself, and without this order the handler would call itself over and over. Events
      // of other kinds leave the flag alone, because the id is compared first.
      if (id != c.event || std::exchange(reacted, true)) return SOk;
      // What the inner calls return is dropped here; their effect is judged by the outer method's
      // result and by the checks after it.
      switch (c.reaction) {
        case Reaction::Close: control.Call("Close"); break;
        case Reaction::OpenZip: control.Call("OpenZip", {Wide(archive)}); break;
        case Reaction::TestFile: control.Call("TestFile", {Variant(u"other.txt")}); break;
        case Reaction::SetProperties:
          control.Put("Password", Variant(u"changed"));
          control.Put("BasePath", Wide(elsewhere.File("missing") + "/"));
          control.Put("PreservePaths", Variant(false));
          control.Put("CompressionLevel", Variant(0));
          break;
      }
      return SOk;
    };
    auto* container = QueryInterface<ConnectionPointContainer>(control.object());
    auto* classInfo = QueryInterface<ProvideClassInfo>(control.object());
    uint32_t cookie = 0;
    ASSERT_EQ(container->FindConnectionPoint(classInfo->GetEventInterface()->iid)->Advise(sink, &cookie), SOk);
    ASSERT_TRUE(control.Get("OpenZip", {Wide(archive)}) == Variant(0));
    control.Put("BasePath", Wide(folder.File("out") + "/"));
    if (std::string(c.method).rfind("Add", 0) == 0) control.Put("BasePath", Wide(folder.path().string() + "/"));

    testing::ScriptResult result = control.Call(c.method, c.arguments);
    // Without this check, a case that expects "0" would pass even if its event had never fired.
    EXPECT_TRUE(reacted);
    EXPECT_EQ(result.status == DispException ? "!" + Narrow(result.exception.description)
                                             : Narrow(ToText(result.value)),
              c.result);
    // The control goes on working, and the archive on disk is sound.
    control.Get("Close");
    // The sink is still connected, but the flag stays set, so the Status events of this TestFile
    // cause no further reaction.
    ASSERT_TRUE(control.Get("OpenZip", {Wide(archive)}) == Variant(0));
    EXPECT_TRUE(control.Get("TestFile", {Variant(u"five.txt")}) == Variant(0));
    // Index 1 is checked because it must hold whether the interrupted call added an entry or not.
    EXPECT_TRUE(control.Get("Filename", {Variant(1)}) == Variant(u"other.txt"));
    control.Get("Close");
    // Counted after Close, when a temporary file still lying beside the archive would be a
    // leftover. The folder "out" stays from the first case that extracted something, hence the
    // test for it instead of a fixed number.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()),
              fs::exists(folder.File("out")) ? 4 : 3);  // registry, r.zip, five.txt: no temporary
  }
};

TEST_F(ScriptReentrancy, HandlersCallingTheControlGetTheStatedResults) {
  const std::vector<Variant> five = {Variant(u"five.txt")};
  const std::vector<Variant> add = {Variant(u"five.txt"), Variant(u"")};
  const std::vector<Variant> memory = {Variant(u"m.txt"), Variant(0), Variant::FromDate(37057.5),
                                       Variant(0), Variant(u"")};
  // For an entry being read, even an OpenZip of the same file or a TestFile of another entry ends
  // the outer call with -102. In UnzipPreprocessFile no data is open yet, so only Close does that.
  // When adding, a handler may test another entry and the new one is still written, but Close
  // raises an exception instead of returning a code.
  const ReentrantCase cases[] = {
      // The entry being read is interrupted: ParameterError.
      {eventid::Status, "TestFile", five, Reaction::Close, "-102"},
      {eventid::Status, "TestFile", five, Reaction::OpenZip, "-102"},
      {eventid::Status, "TestFile", five, Reaction::TestFile, "-102"},
      {eventid::DataIn, "ExtractToMemory", five, Reaction::Close, "-102"},
      {eventid::DataIn, "ExtractToMemory", five, Reaction::OpenZip, "-102"},
      {eventid::DataIn, "ExtractToMemory", five, Reaction::TestFile, "-102"},
      {eventid::Status, "ExtractFile", five, Reaction::Close, "-102"},
      {eventid::Status, "ExtractFile", five, Reaction::OpenZip, "-102"},
      {eventid::Status, "ExtractFile", five, Reaction::TestFile, "-102"},
      {eventid::UnzipPreprocessFile, "ExtractFile", five, Reaction::Close, "-102"},
      // Before the data is opened the entry is found again.
      {eventid::UnzipPreprocessFile, "ExtractFile", five, Reaction::OpenZip, "0"},
      {eventid::UnzipPreprocessFile, "ExtractFile", five, Reaction::TestFile, "0"},
      // Properties are read once at the start of the call.
      {eventid::Status, "TestFile", five, Reaction::SetProperties, "0"},
      {eventid::DataIn, "ExtractToMemory", five, Reaction::SetProperties, "0"},
      {eventid::UnzipPreprocessFile, "ExtractFile", five, Reaction::SetProperties, "0"},
      {eventid::Status, "ExtractFile", five, Reaction::SetProperties, "0"},
      // Adding: a session closed under the entry leaves nowhere to write it.
      {eventid::ZipPreprocessFile, "AddFile", add, Reaction::Close, "!Write error"},
      {eventid::Status, "AddFile", add, Reaction::Close, "!Write error"},
      {eventid::GetData, "AddFileFromMemory", memory, Reaction::Close, "!Write error"},
      {eventid::ZipPreprocessFile, "AddFile", add, Reaction::OpenZip, "0"},
      {eventid::ZipPreprocessFile, "AddFile", add, Reaction::TestFile, "0"},
      {eventid::Status, "AddFile", add, Reaction::TestFile, "0"},
      {eventid::GetData, "AddFileFromMemory", memory, Reaction::TestFile, "0"},
      {eventid::ZipPreprocessFile, "AddFile", add, Reaction::SetProperties, "0"},
      {eventid::Status, "AddFile", add, Reaction::SetProperties, "0"},
      {eventid::GetData, "AddFileFromMemory", memory, Reaction::SetProperties, "0"},
  };
  for (const ReentrantCase& c : cases) Run(c);
}

}  // namespace
}  // namespace kolvane
