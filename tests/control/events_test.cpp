// Firing events: connection order, by-reference chaining, failing handlers, connections
// changed from inside a handler, and the text conversions at the boundary.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "control/control_test_access.h"
#include "support/function_events.h"

namespace kolvane {
namespace {

using Access = ControlTestAccess;
using testing::FunctionEvents;

std::shared_ptr<FunctionEvents> NewHandler() { return std::make_shared<FunctionEvents>(); }

// Each handler checks what the one before it left, so a broken order or a lost change fails inside
// the chain and not only in the final values.
TEST(Events, HandlersRunInConnectionOrderAndChainByReferenceValues) {
  CKolvaneCtrl control;
  std::vector<int> calls;
  auto first = NewHandler(), second = NewHandler(), third = NewHandler();
  first->onZipPreprocessFile = [&](Text& name, Date& date, int32_t& attributes, Text& comment,
                                   int32_t& cancel) {
    calls.push_back(1);
    EXPECT_EQ(name, u"a.txt");
    // The caller passes the UTF-8 bytes C3 A9, and the handler sees the single character U+00E9.
    EXPECT_EQ(comment, u"c\u00e9");
    EXPECT_EQ(date, 37057.5);
    EXPECT_EQ(attributes, 0x20);
    EXPECT_EQ(cancel, 0);
    name = u"b.txt";
    date = 1.0;
    attributes = 0x21;
    comment = u"two";
  };
  second->onZipPreprocessFile = [&](Text& name, Date& date, int32_t& attributes, Text& comment,
                                    int32_t& cancel) {
    calls.push_back(2);
    EXPECT_EQ(name, u"b.txt");
    EXPECT_EQ(date, 1.0);
    EXPECT_EQ(attributes, 0x21);
    EXPECT_EQ(comment, u"two");
    // The explicit length of 14 keeps the embedded NUL: nine characters of name, the NUL and four
    // of tail. Without it the literal would already end at the NUL and the cut would go untested.
    name = Text(u"dir/\u00fc.txt\0tail", 14);  // text back from the host ends at its NUL
    cancel = 1;
  };
  third->onZipPreprocessFile = [&](Text& name, Date&, int32_t&, Text&, int32_t& cancel) {
    calls.push_back(3);
    // Just the first four characters are compared, which leaves open whether the text is cut
    // between handlers or only after the last one.
    EXPECT_EQ(name.substr(0, 4), u"dir/");
    // A cancel set by one handler does not stop the round: the third is still called and sees the
    // value.
    EXPECT_EQ(cancel, 1);
  };
  control.Advise(first);
  control.Advise(second);
  control.Advise(third);

  std::string name = "a.txt", comment = "c\xc3\xa9";
  Date date = 37057.5;
  int32_t attributes = 0x20, cancel = 0;
  Access::FireZipPreprocessFile(control, name, date, attributes, comment, cancel);
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
  // The name comes back as UTF-8, with U+00FC as the bytes C3 BC, and without the tail behind the
  // NUL.
  EXPECT_EQ(name, "dir/\xc3\xbc.txt");
  EXPECT_EQ(comment, "two");
  EXPECT_EQ(date, 1.0);
  EXPECT_EQ(attributes, 0x21);
  EXPECT_EQ(cancel, 1);
}

TEST(Events, FailingHandlerIsIgnoredAndItsChangesStand) {
  CKolvaneCtrl control;
  auto failing = NewHandler(), next = NewHandler();
  int nextCalls = 0;
  failing->onStatus = [](const Text&, int32_t, int32_t& cancel) {
    // Cancel is set before the throw, so the test can tell a change that is kept from one that is
    // rolled back.
    cancel = 7;
    throw std::runtime_error("host failure");
  };
  next->onStatus = [&](const Text& name, int32_t progress, int32_t& cancel) {
    ++nextCalls;
    EXPECT_EQ(name, u"f");
    EXPECT_EQ(progress, 50);
    EXPECT_EQ(cancel, 7);
  };
  control.Advise(failing);
  control.Advise(next);
  int32_t cancel = 0;
  // The handler's exception must end inside the firing code. If it escaped, the next handler would
  // be skipped and the method that fired the event would be cut short.
  EXPECT_NO_THROW(Access::FireStatus(control, "f", 50, cancel));
  EXPECT_EQ(nextCalls, 1);
  EXPECT_EQ(cancel, 7);
}

TEST(Events, ConnectionsChangedInsideAHandlerAreSafe) {
  CKolvaneCtrl control;
  std::vector<std::string> calls;
  auto self = NewHandler(), victim = NewHandler(), late = NewHandler();
  // The cookies exist only after Advise, which runs after the lambdas are made. Capturing them by
  // reference lets the handler read the values assigned later.
  uint32_t selfCookie = 0, victimCookie = 0;
  late->onOverallStatus = [&](const Text&, int32_t, int32_t&) { calls.push_back("late"); };
  self->onOverallStatus = [&](const Text&, int32_t, int32_t&) {
    calls.push_back("self");
    EXPECT_TRUE(control.Unadvise(selfCookie));    // disconnects itself while running
    EXPECT_TRUE(control.Unadvise(victimCookie));  // and a handler not yet called
    control.Advise(late);                         // joins from the next event on
    self.reset();  // the last outside reference: the handler must live until it returns
  };
  victim->onOverallStatus = [&](const Text&, int32_t, int32_t&) { calls.push_back("victim"); };
  selfCookie = control.Advise(self);
  victimCookie = control.Advise(victim);

  int32_t cancel = 0;
  Access::FireOverallStatus(control, "f", 10, cancel);
  // In the first round the victim is no longer called although it was connected when the event
  // began, and the late handler is not called although it is connected by the time the event ends.
  EXPECT_EQ(calls, (std::vector<std::string>{"self"}));
  Access::FireOverallStatus(control, "f", 20, cancel);
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "late"}));
  // The cookie was used up inside the handler, so a second attempt finds no connection.
  EXPECT_FALSE(control.Unadvise(selfCookie));
}

TEST(Events, CookiesAreDistinctAndNeverZero) {
  CKolvaneCtrl control;
  uint32_t a = control.Advise(NewHandler());
  uint32_t b = control.Advise(NewHandler());
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  // A null handler is not connected and yields 0. As no real connection gets that cookie, 0 can
  // stand for "not connected", and Unadvise(0) below finds nothing.
  EXPECT_EQ(control.Advise(nullptr), 0u);
  EXPECT_TRUE(control.Unadvise(a));
  EXPECT_FALSE(control.Unadvise(a));
  EXPECT_FALSE(control.Unadvise(0));
}

TEST(Events, DataInBlockEndsAtItsFirstNul) {
  CKolvaneCtrl control;
  auto handler = NewHandler();
  std::vector<Text> blocks;
  handler->onDataIn = [&](const Text& name, int32_t, const Text& data, int32_t&, int32_t) {
    EXPECT_EQ(name, u"e.bin");
    blocks.push_back(data);
  };
  control.Advise(handler);
  int32_t cancel = 0;
  // The explicit length passes three bytes, of which the handler sees only "a", the part before
  // the NUL.
  Access::FireDataIn(control, "e.bin", 0, std::string("a\0b", 3), cancel, 0);
  Access::FireDataIn(control, "e.bin", 3, "whole", cancel, 0);
  Access::FireDataIn(control, "e.bin", 8, std::string("\0x", 2), cancel, 0);
  Access::FireDataIn(control, "e.bin", 8, "", cancel, -1);
  // FF cannot begin a UTF-8 sequence, so it is carried as the lone surrogate DC00 + FF = DCFF. The
  // bytes C3 A9 after it still decode normally.
  Access::FireDataIn(control, "e.bin", 8, "\xff\xc3\xa9", cancel, 0);  // not UTF-8, then é
  // Five events give five blocks: an empty one, or one that starts with a NUL, is still delivered
  // as empty text.
  EXPECT_EQ(blocks, (std::vector<Text>{u"a", u"whole", u"", u"", u"\xdcff\u00e9"}));
}

TEST(Events, GetDataStartsEmptyAndTakesWhatTheLastHandlerLeft) {
  CKolvaneCtrl control;
  auto first = NewHandler(), second = NewHandler();
  first->onGetData = [](const Text& name, Text& data, int32_t&) {
    EXPECT_EQ(name, u"m.txt");
    EXPECT_TRUE(data.empty());
    data = u"abc";
  };
  second->onGetData = [](const Text&, Text& data, int32_t& endOfFile) {
    EXPECT_EQ(data, u"abc");
    // The text is now "abc", a NUL and "zz". The caller gets just "abc", so the cut at the first
    // NUL also applies to data coming back.
    data += Text(u"\0zz", 3);
    endOfFile = -1;
  };
  control.Advise(first);
  control.Advise(second);
  // A buffer that is not empty shows that its old content is cleared before the first handler sees
  // it.
  std::string data = "left over";
  int32_t endOfFile = 0;
  Access::FireGetData(control, "m.txt", data, endOfFile);
  EXPECT_EQ(data, "abc");
  EXPECT_EQ(endOfFile, -1);
}

// Without handlers the by-reference values keep what the caller put in. The data of FireGetData is
// the exception: it is emptied first, so "stale" cannot be taken for content.
TEST(Events, WithoutHandlersNothingChanges) {
  CKolvaneCtrl control;
  std::string name = "n", data = "stale";
  Date date = 2.5;
  int32_t attributes = 1, cancel = 0, endOfFile = 0;
  Access::FireUnzipPreprocessFile(control, name, date, attributes, cancel);
  Access::FireStatus(control, "n", 100, cancel);
  Access::FireGetData(control, "n", data, endOfFile);
  EXPECT_EQ(name, "n");
  EXPECT_EQ(date, 2.5);
  EXPECT_EQ(cancel, 0);
  EXPECT_EQ(endOfFile, 0);
  EXPECT_TRUE(data.empty());
}

TEST(Events, UnzipPreprocessFileRoundTripsUndecodableNames) {
  CKolvaneCtrl control;
  auto handler = NewHandler();
  handler->onUnzipPreprocessFile = [](Text& name, Date& date, int32_t& attributes,
                                      int32_t& cancel) {
    EXPECT_EQ(name, u"old\xdc81.txt");  // byte 0x81 carried as a lone surrogate
    // Text added behind the surrogate must not disturb it: on the way back DC81 becomes the byte
    // 81 again and the "!" follows the rest of the name.
    name += u"!";
    date += 1;
    attributes |= 1;
    cancel = -1;
  };
  control.Advise(handler);
  std::string name = "old\x81.txt";
  Date date = 100.25;
  int32_t attributes = 0x20, cancel = 0;
  Access::FireUnzipPreprocessFile(control, name, date, attributes, cancel);
  EXPECT_EQ(name, "old\x81.txt!");
  EXPECT_EQ(date, 101.25);
  EXPECT_EQ(attributes, 0x21);
  EXPECT_EQ(cancel, -1);
}

}  // namespace
}  // namespace kolvane
