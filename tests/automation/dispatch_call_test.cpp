// The checks of one Invoke against a member's description, and the boundary that turns what
// a typed member throws into exception information.
#include <gtest/gtest.h>

#include <stdexcept>

#include "automation/dispatch_call.h"

namespace kolvane {
namespace {

// Follows one automation call through its stages: PlaceArguments matches positional and named
// arguments to parameters, PrepareCall checks the kind of call and converts the arguments,
// CallAtBoundary runs the member and turns exceptions into status codes, and StoreResult converts
// what it returned. Each stage is tested alone, mostly with tables, against a few hand-written
// member descriptions. This two-parameter method and the property below serve several of the
// tests.
const MemberDescription TwoArguments{
    7, "AddFileFromMemory", MemberKind::Method,
    {{"Filename", VarType::Text, false}, {"FileSize", VarType::Long, false}}, VarType::Long, ""};
const MemberDescription LongProperty{5, "CompressionLevel", MemberKind::Property, {}, VarType::Long, ""};

struct CallCase {
  const MemberDescription* member;
  uint16_t kind;
  std::vector<Variant> arguments;
  Scode status;
  uint32_t argumentError;  // checked for the two conversion errors
};

// The kind is checked before the count: a property put on the method with one argument gives
// DispMemberNotFound, not DispBadParamCount. A method also accepts a property get, alone or
// combined with the method flag, but a property refuses a plain method call. A put takes exactly
// one argument, converted to the property's type.
TEST(PrepareCall, KindsCountsAndConversions) {
  const CallCase cases[] = {
      {&TwoArguments, InvokeMethod, {Variant(u"a"), Variant(u"5")}, SOk, 0},
      {&TwoArguments, InvokeMethod | InvokePropertyGet, {Variant(u"a"), Variant(5)}, SOk, 0},
      {&TwoArguments, InvokePropertyGet, {Variant(u"a"), Variant(5)}, SOk, 0},
      {&TwoArguments, InvokeMethod, {Variant(u"a")}, DispBadParamCount, 0},
      {&TwoArguments, InvokeMethod, {Variant(u"a"), Variant(5), Variant(6)}, DispBadParamCount, 0},
      {&TwoArguments, InvokeMethod, {Variant(u"a"), Variant(u"five")}, DispTypeMismatch, 1},
      {&TwoArguments, InvokeMethod, {Variant::Null(), Variant(5)}, DispTypeMismatch, 0},
      {&TwoArguments, InvokeMethod, {Variant(u"a"), Variant(1e12)}, DispOverflow, 1},
      {&TwoArguments, InvokePropertyPut, {Variant(u"a")}, DispMemberNotFound, 0},
      {&LongProperty, InvokePropertyGet, {}, SOk, 0},
      {&LongProperty, InvokeMethod | InvokePropertyGet, {}, SOk, 0},
      {&LongProperty, InvokePropertyGet, {Variant(1)}, DispBadParamCount, 0},
      {&LongProperty, InvokePropertyPut, {Variant(u"7")}, SOk, 0},
      {&LongProperty, InvokePropertyPut, {}, DispBadParamCount, 0},
      {&LongProperty, InvokePropertyPut, {Variant(u"x")}, DispTypeMismatch, 0},
      {&LongProperty, InvokeMethod, {}, DispMemberNotFound, 0},
      {&LongProperty, InvokePropertyPutRef, {Variant(1)}, DispMemberNotFound, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    CallCase c = cases[i];
    MemberAccess access = MemberAccess::Call;
    std::vector<Variant> converted;
    // 99 is no valid index in the table, so a conversion error that leaves this unset fails the
    // comparison below.
    uint32_t argumentError = 99;
    Scode status = PrepareCall(*c.member, c.kind, c.arguments, &access, &converted, &argumentError);
    EXPECT_EQ(status, c.status) << "case " << i;
    if (status == DispTypeMismatch || status == DispOverflow) {
      // Arguments are counted from 0 in declaration order: "five" for FileSize reports 1, and a
      // null for Filename reports 0.
      EXPECT_EQ(argumentError, c.argumentError) << "case " << i;
    }
    if (status == SOk) {
      // Only Put is told apart here; whether other calls come out as Call or Get is not checked.
      EXPECT_EQ(access == MemberAccess::Put, (c.kind & InvokePropertyPut) != 0) << "case " << i;
    }
  }
}

// The second argument is a reference to the text "12" and must arrive as the Long 12, so
// references are followed before converting. The null last argument shows that a caller may
// decline the error index.
TEST(PrepareCall, ArgumentsAreConvertedToTheParameterTypes) {
  Variant size(u"12");
  std::vector<Variant> arguments = {Variant(42), Variant::Reference(&size)};
  MemberAccess access;
  std::vector<Variant> converted;
  ASSERT_EQ(PrepareCall(TwoArguments, InvokeMethod, arguments, &access, &converted, nullptr), SOk);
  ASSERT_EQ(converted.size(), 2u);
  EXPECT_EQ(converted[0].textValue(), u"42");
  EXPECT_EQ(converted[1].type(), VarType::Long);
  EXPECT_EQ(converted[1].longValue(), 12);
}

// An AutomationError gives DispException, with its details in info. Other exceptions map to a
// plain status: bad_alloc to EOutOfMemory, runtime_error to EUnexpected. The info pointer may be
// null.
TEST(CallAtBoundary, AutomationErrorsBecomeExceptionInformationAndNothingEscapes) {
  ExceptionInfo info;
  Scode status = CallAtBoundary(
      [] { throw AutomationError(static_cast<Scode>(0x800A7D00), u"ZIP not open", u"kolvane"); },
      &info);
  EXPECT_EQ(status, DispException);
  EXPECT_EQ(info.code, static_cast<Scode>(0x800A7D00));
  // The low 16 bits of the code carry the error number: 0x7D00 is 32000.
  EXPECT_EQ(info.code & 0xFFFF, 32000);
  EXPECT_EQ(info.description, u"ZIP not open");
  EXPECT_EQ(info.source, u"kolvane");
  EXPECT_EQ(info.helpContext, 0u);
  EXPECT_TRUE(info.helpFile.empty());

  EXPECT_EQ(CallAtBoundary([] { throw std::runtime_error("x"); }, &info), EUnexpected);
  EXPECT_EQ(CallAtBoundary([] { throw std::bad_alloc(); }, nullptr), EOutOfMemory);
  EXPECT_EQ(CallAtBoundary([] {}, nullptr), SOk);
}

// The member declares a Long result, so the text "3" is stored as the number 3. A caller that
// wants no result passes null and still gets SOk.
TEST(StoreResult, ConvertsToTheDeclaredResultType) {
  Variant result;
  EXPECT_EQ(StoreResult(TwoArguments, Variant(u"3"), &result), SOk);
  EXPECT_EQ(result.type(), VarType::Long);
  EXPECT_EQ(result.longValue(), 3);
  EXPECT_EQ(StoreResult(TwoArguments, Variant(u"3"), nullptr), SOk);
}

// Positional arguments first, then named ones by parameter index in any order: the sources
// of each parameter, or the refusal and what it points at.
TEST(PlaceArguments, PositionalThenNamedInAnyOrder) {
  const MemberDescription three{
      9, "CreateZip", MemberKind::Method,
      {{"Filename", VarType::Text, false}, {"comment", VarType::Text, false},
       {"Level", VarType::Long, false}},
      VarType::Long, ""};
  struct Case {
    size_t positional;
    std::vector<int> named;
    Scode status;
    std::vector<size_t> sources;  // when placed
    uint32_t argumentError;       // when refused for a named or missing argument
  };
  // A source is an index into the positional arguments followed by the named ones. For {0, {2, 0,
  // 1}} the first argument names parameter 2, the second 0 and the third 1, so parameters 0, 1 and
  // 2 take arguments 1, 2 and 0. DispParamNotFound points at a place in the named list, but
  // DispParamNotOptional at the parameter left out. With no named arguments, a wrong number is a
  // bad count instead.
  const Case cases[] = {
      {3, {}, SOk, {0, 1, 2}, 0},
      {2, {}, DispBadParamCount, {}, 0},
      {4, {}, DispBadParamCount, {}, 0},
      {0, {2, 0, 1}, SOk, {1, 2, 0}, 0},
      {1, {2, 1}, SOk, {0, 2, 1}, 0},
      {1, {0, 1, 2}, DispParamNotFound, {}, 0},   // Filename positional and named
      {0, {1, 1, 0}, DispParamNotFound, {}, 1},   // comment named twice
      {0, {0, 3, 1}, DispParamNotFound, {}, 1},   // no parameter 3
      {0, {0, -1, 1}, DispParamNotFound, {}, 1},
      {0, {2, 0}, DispParamNotOptional, {}, 1},   // comment left out
      {4, {0}, DispBadParamCount, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<size_t> sources;
    uint32_t argumentError = 99;
    const Scode status = PlaceArguments(three, c.positional, c.named, &sources, &argumentError);
    ASSERT_EQ(status, c.status) << c.positional << " positional, " << c.named.size() << " named";
    if (status == SOk) {
      EXPECT_EQ(sources, c.sources);
    }
    if (status == DispParamNotFound || status == DispParamNotOptional) {
      EXPECT_EQ(argumentError, c.argumentError);
    }
  }
  // Names match in full and without regard to case. An unknown name gives -1, which PlaceArguments
  // refuses as not found.
  EXPECT_EQ(FindParameter(three, u"COMMENT"), 1);
  EXPECT_EQ(FindParameter(three, u"filename"), 0);
  EXPECT_EQ(FindParameter(three, u"comments"), -1);
  EXPECT_EQ(FindParameter(three, u""), -1);
}

}  // namespace
}  // namespace kolvane
