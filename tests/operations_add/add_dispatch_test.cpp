// AddFile and AddFileFromMemory as a script host drives them: by name through the dispatch
// interface, with a dispatch sink connected to the event interface.
#include <functional>

#include "control/control_errors.h"
#include "control/control_server_object.h"
#include "operations_add/add_fixture.h"

namespace kolvane::testing {
namespace {

// A dispatch sink that records each event and lets a test answer it through the arguments.
class ScriptSink : public Dispatch {
 public:
  // One line for each event, the id followed by the arguments as text, such as "1 renamed.txt 40
  // 0". Dates are included, so lines that contain one can't be compared whole.
  std::vector<std::string> log;
  std::function<void(DispId, std::span<Variant>)> answer;

  // Hands out a plain pointer into this object, so it is good only as long as somebody holds the
  // sink.
  void* QueryInterface(const Guid& iid) override {
    return iid == Dispatch::Iid ? static_cast<Dispatch*>(this) : nullptr;
  }
  Scode GetIdOfName(std::u16string_view, DispId* id) override {
    *id = DispIdUnknown;
    // Events arrive by number through Invoke, so the sink has no names to offer.
    return DispUnknownName;
  }
  Scode Invoke(DispId id, uint16_t, std::span<Variant> arguments, Variant*, ExceptionInfo*,
               uint32_t*) override {
    std::string line = std::to_string(id);
    for (const Variant& argument : arguments) line.append(" ").append(A(ToText(argument)));
    log.push_back(line);
    // Runs after the line is stored, so the log keeps the values as sent. The answer has no status
    // of its own, and every event is reported as handled.
    if (answer) answer(id, arguments);
    return SOk;
  }
  const InterfaceDescription* GetTypeInfo() override { return nullptr; }
};

class AddDispatchTest : public ::testing::Test {
 protected:
  // The sink is connected once, before any test body runs, and the cookie is dropped because it is
  // not disconnected again. EXPECT is used since an ASSERT can't stand in a constructor.
  AddDispatchTest() : object(ControlServerObject::Create()), sink(std::make_shared<ScriptSink>()) {
    auto* container = QueryInterface<ConnectionPointContainer>(*object);
    auto* info = QueryInterface<ProvideClassInfo>(*object);
    ConnectionPoint* point = container->FindConnectionPoint(info->GetEventInterface()->iid);
    uint32_t cookie = 0;
    EXPECT_EQ(point->Advise(sink, &cookie), SOk);
  }
  // Runs while all members still exist, so the archive is closed before its folder is removed,
  // even when a test stopped halfway.
  ~AddDispatchTest() override { Call(u"Close", {}); }

  // Calls the member by name; the result, or the exception's description after a "!".
  std::string Call(std::u16string_view name, std::vector<Variant> arguments) {
    DispId id = DispIdUnknown;
    if (object->GetIdOfName(name, &id) != SOk) return "no such member";
    Variant result;
    ExceptionInfo exception;
    uint32_t argumentError = 0;
    Scode code = object->Invoke(id, InvokeMethod, arguments, &result, &exception, &argumentError);
    // Three outcomes stay apart in one string: a value as it is, a raised error after "!", and any
    // other failure as "scode" with its number.
    if (code == DispException) return std::string("!").append(A(exception.description));
    return code == SOk ? A(ToText(result)) : "scode " + std::to_string(code);
  }
  void Put(std::u16string_view name, Variant value) {
    DispId id = DispIdUnknown;
    // A failed ASSERT returns from Put alone; the test body goes on.
    ASSERT_EQ(object->GetIdOfName(name, &id), SOk);
    Variant arguments[] = {std::move(value)};
    ASSERT_EQ(object->Invoke(id, InvokePropertyPut, arguments, nullptr, nullptr, nullptr), SOk);
  }

  // Declared first and therefore destroyed last, after the control that may have files open in it.
  TempDir dir;
  std::shared_ptr<Dispatch> object;
  std::shared_ptr<ScriptSink> sink;
};

TEST_F(AddDispatchTest, AddFileEventsAnswersAndErrors) {
  // Called before CreateZip, so it must fail, and it must not fire an event either: the log is
  // later read from its first line.
  EXPECT_EQ(Call(u"AddFile", {T("x"), T("")}), "!ZIP not open");
  WriteFileBytes(dir.File("five.txt"), std::string(5000, 'f'));
  WriteFileBytes(dir.File("skip.txt"), "s");
  std::string zip = dir.File("d.zip");
  Put(u"BasePath", T(dir.path().string()));
  EXPECT_EQ(Call(u"CreateZip", {T(zip), T("")}), "0");
  // Called for every event, hence the check of the id. -1 in argument 4 skips the file, and a new
  // text in argument 0 renames the entry, which the later progress events then carry.
  sink->answer = [](DispId id, std::span<Variant> arguments) {
    if (id != eventid::ZipPreprocessFile) return;
    std::string name = A(arguments[0].textValue());
    if (name == "skip.txt") arguments[4].Assign(Variant(int32_t{-1}));
    if (name == "five.txt") arguments[0].Assign(Variant(T("renamed.txt")));
  };
  EXPECT_EQ(Call(u"AddFile", {T("*.txt"), T("note")}), "0");
  // The next lines step past the first log line and read the last one, so the log must not be
  // empty.
  ASSERT_GE(sink->log.size(), 2u);
  // Only the first 11 characters are compared, since the rest of the line contains the file's
  // date.
  EXPECT_EQ(sink->log[0].substr(0, 11), "5 five.txt ");
  std::vector<std::string> progress(sink->log.begin() + 1, sink->log.end());
  // The total is 5,000 + 1 bytes: 2,048 of 5,001 gives 40, 4,096 gives 81, and 5,000 gives 99.98,
  // cut to 99. The last line borrows its own tail, so in effect just "5 skip.txt " is checked
  // there.
  EXPECT_EQ(progress, (std::vector<std::string>{
                          "1 renamed.txt 40 0", "6 renamed.txt 40 0", "1 renamed.txt 81 0",
                          "6 renamed.txt 81 0", "1 renamed.txt 100 0", "6 renamed.txt 99 0",  // skip.txt is in the total
                          "5 skip.txt " + sink->log.back().substr(11)}));
  Call(u"Close", {});
  std::vector<StoredEntry> entries = ReadArchive(zip);
  ASSERT_EQ(NamesOf(entries), std::vector<std::string>{"renamed.txt"});
  EXPECT_EQ(entries[0].comment, "note");
}

TEST_F(AddDispatchTest, AddFileFromMemoryTakesTheScriptsPieces) {
  std::string zip = dir.File("m.zip");
  EXPECT_EQ(Call(u"CreateZip", {T(zip), T("")}), "0");
  int pieces = 0;
  sink->answer = [&](DispId id, std::span<Variant> arguments) {
    if (id != eventid::GetData) return;
    arguments[1].Assign(Variant(T("abc")));
    // The end mark is set in the same event as the second piece, which is still stored, giving
    // "abcabc". The number 1 is enough; it needn't be a boolean.
    if (++pieces == 2) arguments[2].Assign(Variant(int32_t{1}));
  };
  // The size is given as 0 although six bytes follow, so it sets no limit on the data.
  EXPECT_EQ(Call(u"AddFileFromMemory",
                 {T("dir\\m.txt"), int32_t{0}, Variant::FromDate(38000.5), int32_t{32}, T("")}),
            "0");
  // The two spaces enclose the data argument, which arrives empty at the second event too, not
  // with the piece supplied before.
  EXPECT_EQ(sink->log, (std::vector<std::string>{"3 dir\\m.txt  0", "3 dir\\m.txt  0"}));
  Call(u"Close", {});
  std::vector<StoredEntry> entries = ReadArchive(zip);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "dir/m.txt");
  EXPECT_EQ(entries[0].data, "abcabc");
  EXPECT_EQ(entries[0].info.externalAttributes, 32u);
}

}  // namespace
}  // namespace kolvane::testing
