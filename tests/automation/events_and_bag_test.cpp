// Event sinks reached through dispatch, the connection point over a typed handler list, the
// property bag's text form and the exchange of properties through it.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "automation/connection_point.h"
#include "automation/event_sink_adapter.h"
#include "automation/property_exchange.h"
#include "kolvane/property_bag.h"

namespace kolvane {
namespace {

// A script host's sink: records each event and answers through a callback.
class RecordingSink : public Dispatch {
 public:
  // May be set after the adapter is built, since both share the sink. Left empty, the sink answers
  // SOk and stores nothing.
  std::function<Scode(DispId, std::span<Variant>)> onEvent;
  // Ids in order of arrival, noted before the callback runs, so an event whose handler throws is
  // listed too.
  std::vector<DispId> events;

  void* QueryInterface(const Guid&) override { return nullptr; }
  Scode GetIdOfName(std::u16string_view, DispId*) override { return DispUnknownName; }
  Scode Invoke(DispId id, uint16_t kind, std::span<Variant> arguments, Variant*, ExceptionInfo*,
               uint32_t*) override {
    EXPECT_EQ(kind, InvokeMethod);
    events.push_back(id);
    return onEvent ? onEvent(id, arguments) : SOk;
  }
  const InterfaceDescription* GetTypeInfo() override { return nullptr; }
};

// The adapter hands over the five values as references and brings what the sink stored back into
// the caller's variables. Each store is converted to the variable's type, so the sink may answer
// in text: "33" ends up as the number 33.
TEST(DispatchEventSink, ArgumentsInOrderAndByReferenceValuesReadBack) {
  auto sink = std::make_shared<RecordingSink>();
  DispatchEventSink adapter(sink);
  sink->onEvent = [](DispId id, std::span<Variant> a) {
    EXPECT_EQ(id, eventid::ZipPreprocessFile);
    EXPECT_EQ(a.size(), 5u);
    for (const Variant& v : a) EXPECT_TRUE(v.isReference());
    EXPECT_EQ(a[0].textValue(), u"in.txt");
    EXPECT_EQ(a[1].type(), VarType::Date);
    EXPECT_EQ(a[2].longValue(), 0x20);
    a[0].Assign(Variant(u"renamed.txt"));
    a[1].Assign(Variant(u"2001-06-15"));  // converted into the date variable
    a[2].Assign(Variant(u"33"));
    a[3].Assign(Variant::Null());  // refused: a typed text variable stays text
    // A Boolean true becomes the Long -1, which is the value cancel ends with.
    a[4].Assign(Variant(true));
    return SOk;
  };
  Text name = u"in.txt", comment = u"keep";
  Date date = 1.5;
  int32_t attributes = 0x20, cancel = 0;
  adapter.ZipPreprocessFile(name, date, attributes, comment, cancel);
  EXPECT_EQ(name, u"renamed.txt");
  EXPECT_DOUBLE_EQ(date, 37057.0);
  EXPECT_EQ(attributes, 33);
  // Null does not convert to text, so the store failed and the old comment survived.
  EXPECT_EQ(comment, u"keep");
  EXPECT_EQ(cancel, -1);
}

// The block takes a value of another type, unlike the typed arguments, and the adapter turns it
// into text after the call: 42 comes back as "42" and a block left Empty as "".
TEST(DispatchEventSink, GetDataHandsAnEmptyVariantAndTakesWhatTheSinkStores) {
  auto sink = std::make_shared<RecordingSink>();
  DispatchEventSink adapter(sink);
  sink->onEvent = [](DispId, std::span<Variant> a) {
    EXPECT_EQ(a[1].type(), VarType::Empty);
    a[1].Assign(Variant(u"abc"));
    a[2].Assign(Variant(1));
    return SOk;
  };
  Text data;
  int32_t endOfFile = 0;
  adapter.GetData(u"mem.txt", data, endOfFile);
  EXPECT_EQ(data, u"abc");
  EXPECT_EQ(endOfFile, 1);

  // A number stored as the block becomes its text; a sink that stores nothing gives none.
  sink->onEvent = [](DispId, std::span<Variant> a) { return a[1].Assign(Variant(42)); };
  data.clear();
  adapter.GetData(u"mem.txt", data, endOfFile);
  EXPECT_EQ(data, u"42");
  sink->onEvent = nullptr;
  data.clear();
  adapter.GetData(u"mem.txt", data, endOfFile);
  EXPECT_EQ(data, u"");
}

TEST(DispatchEventSink, FailingSinksAreIgnoredWithTheValuesAsTheyStand) {
  auto sink = std::make_shared<RecordingSink>();
  DispatchEventSink adapter(sink);
  // The return type is spelled out because the body has no return statement; it would be deduced
  // as void, which does not fit onEvent.
  sink->onEvent = [](DispId, std::span<Variant> a) -> Scode {
    // Stored before the throw: the adapter reads the values back even when the handler fails, so
    // cancel becomes 5.
    a[2].Assign(Variant(5));
    throw std::runtime_error("handler failed");
  };
  int32_t cancel = 0;
  EXPECT_NO_THROW(adapter.Status(u"f", 50, cancel));
  EXPECT_EQ(cancel, 5);
  sink->onEvent = [](DispId, std::span<Variant>) { return DispException; };
  EXPECT_NO_THROW(adapter.OverallStatus(u"f", 50, cancel));
  EXPECT_EQ(sink->events, (std::vector<DispId>{eventid::Status, eventid::OverallStatus}));
}

TEST(EventConnectionPoint, AdvisesThroughTheObjectsListAndRejectsUnknownCookies) {
  // Plays the part of the object's handler list. The callbacks below hold this map and next by
  // reference, so both are declared before the point and outlive it.
  std::map<uint32_t, std::shared_ptr<Dispatch>> connected;
  // Starts at 1, which leaves 0 free to mean no connection.
  uint32_t next = 1;
  EventConnectionPoint point(
      Guid{1, 2, 3, {4}}, [&](std::shared_ptr<Dispatch> sink) {
        connected[next] = std::move(sink);
        return next++;
      },
      [&](uint32_t cookie) { return connected.erase(cookie) > 0; });
  uint32_t cookie = 0;
  EXPECT_EQ(point.Advise(nullptr, &cookie), EPointer);
  EXPECT_EQ(cookie, 0u);
  ASSERT_EQ(point.Advise(std::make_shared<RecordingSink>(), &cookie), SOk);
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(point.Unadvise(cookie), SOk);
  // The first Unadvise removed the entry, so erase now returns 0 and the callback answers false.
  EXPECT_EQ(point.Unadvise(cookie), ConnectNoConnection);
  EXPECT_EQ(point.Unadvise(0), ConnectNoConnection);
  EXPECT_EQ(point.GetInterfaceId(), (Guid{1, 2, 3, {4}}));
}

TEST(PropertyBag, TextFormRoundTripsEveryKindExactly) {
  PropertyBag bag;
  bag.Write("_Version", Variant(0x10000));
  bag.Write("BasePath", Variant(u"/data/\"quoted\"\\ tab\t nl\n \u00e9 \U0001F600"));
  bag.Write("Lone", Variant(Text(u"a") + char16_t(0xDC80) + u"\x01"));
  bag.Write("Flag", Variant(false));
  bag.Write("Level", Variant(-7));
  bag.Write("Ratio", Variant(0.1));
  bag.Write("When", Variant::FromDate(37057.604398148148));
  bag.Write("Nothing", Variant());
  bag.Write("Void", Variant::Null());
  const std::string text = bag.ToText();
  EXPECT_NE(text.find("_Version = long 65536\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Flag = boolean false\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\\uDC80\\u0001"), std::string::npos) << text;

  auto loaded = PropertyBag::FromText(text);
  ASSERT_TRUE(loaded.has_value());
  // Equal sizes are required before the loop walks both lists by one index; the loop also pins the
  // order of the properties.
  ASSERT_EQ(loaded->properties().size(), bag.properties().size());
  for (size_t i = 0; i < bag.properties().size(); ++i) {
    EXPECT_EQ(loaded->properties()[i].first, bag.properties()[i].first);
    EXPECT_TRUE(loaded->properties()[i].second == bag.properties()[i].second) << i;
  }
  EXPECT_EQ(loaded->ToText(), text);  // stable
}

TEST(PropertyBag, ReadsHandWrittenTextAndReportsTheBadLine) {
  // The sample mixes a comment, a CRLF line end, a blank line, stray blanks, an equals sign
  // without blanks and a last line without a newline.
  auto bag = PropertyBag::FromText(
      "# a comment\r\n\n  Unknown.Key = text \"kept\"  \nWhen = date 2001-06-15\nLevel=long 3");
  ASSERT_TRUE(bag.has_value());
  EXPECT_EQ(bag->Read("Unknown.Key")->textValue(), u"kept");
  EXPECT_DOUBLE_EQ(bag->Read("When")->dateValue(), 37057.0);
  EXPECT_EQ(bag->Read("Level")->longValue(), 3);
  EXPECT_EQ(bag->Read("level"), nullptr);  // names are exact

  const char* bad[] = {"Level = long", "Level = long 3x", "Level = int 3", "= long 3",
                       "Name = text \"open", "Name = text \"a\"b\"", "Name = text \"\\q\"",
                       "Name = text \"\\u12\"", "Name = text \"\xff\"", "Level = long 99999999999",
                       "just words"};
  for (const char* line : bad) {
    size_t errorLine = 0;
    // The good line in front makes the expected number 2, which shows that lines count from 1.
    EXPECT_FALSE(PropertyBag::FromText(std::string("A = long 1\n") + line, &errorLine).has_value())
        << line;
    EXPECT_EQ(errorLine, 2u) << line;
  }
}

TEST(PropertyExchange, LoadSaveAndResetWithDefaultsAndConversions) {
  PropertyBag stored;
  stored.Write("_Version", Variant(0x20003));
  stored.Write("Level", Variant(u"8"));  // text that converts
  stored.Write("Flag", Variant(u"not a boolean"));
  int32_t level = 0;
  bool flag = false, missing = false;
  Text name = u"x";
  auto load = PropertyExchange::Loading(stored);
  // Loading returns the version found in the bag, 0x20003, and not the one passed in; saving,
  // further down, writes the one passed.
  EXPECT_EQ(load.Version("_Version", 0x10000), 0x20003);
  load.Long("Level", &level, 6);
  load.Boolean("Flag", &flag, true);
  load.Boolean("Missing", &missing, true);
  load.String("Name", &name, u"default");
  EXPECT_EQ(level, 8);
  EXPECT_TRUE(flag);     // unconvertible: the default
  EXPECT_TRUE(missing);  // absent: the default
  EXPECT_EQ(name, u"default");

  PropertyBag saved;
  auto save = PropertyExchange::Saving(saved);
  save.Version("_Version", 0x10000);
  save.Long("Level", &level, 6);
  EXPECT_EQ(saved.Read("_Version")->longValue(), 0x10000);
  EXPECT_EQ(saved.Read("Level")->longValue(), 8);

  auto reset = PropertyExchange::Resetting();
  // With no bag behind it, the same call stores the default, so level goes from 8 to 6.
  reset.Long("Level", &level, 6);
  reset.String("Name", &name, u"");
  EXPECT_EQ(level, 6);
  EXPECT_EQ(name, u"");
}

}  // namespace
}  // namespace kolvane
