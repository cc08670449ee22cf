// What a design-time host does with the control besides calling it: persists its properties
// in a property bag, draws it, reads its type information, and connects event sinks.
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "control/control_drawing.h"
#include "host/host_fixture.h"
#include "kolvane/events.h"
#include "kolvane/image.h"
#include "kolvane/property_bag.h"
#include "support/program_output.h"

namespace kolvane {
namespace {

using DesignHost = HostTest;

// Script calls reach the control by member name, but persistence is a separate interface of the
// same object, so it is queried from the object behind the wrapper.
PersistPropertyBag& Persistence(testing::ScriptObject& control) {
  auto* persistence = QueryInterface<PersistPropertyBag>(control.object());
  EXPECT_NE(persistence, nullptr);
  return *persistence;
}

TEST_F(DesignHost, PersistenceRoundTripWithoutThePassword) {
  testing::ScriptObject first = NewControl();
  ASSERT_EQ(Persistence(first).InitNew(), SOk);
  first.Put("BasePath", Variant(u"/srv/data"));
  first.Put("Password", Variant(u"secret"));
  first.Put("PreservePaths", Variant(false));
  first.Put("ProcessSubfolders", Variant(false));
  first.Put("CompressionLevel", Variant(3));
  EXPECT_EQ(Persistence(first).IsDirty(), SOk);
  PropertyBag bag;
  ASSERT_EQ(Persistence(first).Save(bag, true), SOk);
  EXPECT_EQ(Persistence(first).IsDirty(), SFalse);
  const std::string text = bag.ToText();
  // The whole text is compared, so the order of the properties and their type words are part of
  // the saved format. BasePath has gained its final slash because the setter, not Save, puts it in
  // rooted form.
  EXPECT_EQ(text,
            "_Version = long 65536\n_ExtentX = long 32\n_ExtentY = long 32\n"
            "BasePath = text \"/srv/data/\"\nPreservePaths = boolean false\n"
            "ProcessSubfolders = boolean false\nCompressionLevel = long 3\n");
  // This still guards the password if the expected text above is ever extended, whatever name the
  // value might be stored under.
  EXPECT_EQ(text.find("secret"), std::string::npos);

  testing::ScriptObject second = NewControl();
  ASSERT_EQ(Persistence(second).Load(*PropertyBag::FromText(text)), SOk);
  EXPECT_TRUE(second.Get("BasePath") == Variant(u"/srv/data/"));
  // The bag holds no password, so a loaded control starts with an empty one and the host has to
  // set it again.
  EXPECT_TRUE(second.Get("Password") == Variant(u""));
  EXPECT_TRUE(second.Get("PreservePaths") == Variant(false));
  EXPECT_TRUE(second.Get("ProcessSubfolders") == Variant(false));
  EXPECT_TRUE(second.Get("CompressionLevel") == Variant(3));
  // Load fills in the properties without marking the state modified; otherwise a host would ask to
  // save a control it had just opened.
  EXPECT_EQ(Persistence(second).IsDirty(), SFalse);

  // Setting the password marks the state modified, as the level does, even unchanged.
  second.Put("Password", Variant(u"other"));
  EXPECT_EQ(Persistence(second).IsDirty(), SOk);
  PropertyBag again;
  ASSERT_EQ(Persistence(second).Save(again, true), SOk);
  EXPECT_EQ(Persistence(second).IsDirty(), SFalse);
  // The level is 3 already from the load, so this shows that the assignment itself marks the
  // state, not a difference in value.
  second.Put("CompressionLevel", Variant(3));
  EXPECT_EQ(Persistence(second).IsDirty(), SOk);

  ASSERT_EQ(Persistence(second).InitNew(), SOk);  // reset: the defaults
  EXPECT_TRUE(second.Get("BasePath") == Variant(u""));
  EXPECT_TRUE(second.Get("Password") == Variant(u""));
  EXPECT_TRUE(second.Get("PreservePaths") == Variant(true));
  EXPECT_TRUE(second.Get("CompressionLevel") == Variant(6));
}

TEST_F(DesignHost, LoadTakesValuesAsStoredAndDefaultsWhatIsMissing) {
  testing::ScriptObject control = NewControl();
  // Each entry differs from what a setter or Save would produce: version 131074 is 0x20002, a
  // higher one than the control writes; the path is relative, the level lies above 9, and
  // SomethingNew is no property of the control.
  auto bag = PropertyBag::FromText(
      "_Version = long 131074\nBasePath = text \"data\"\nPassword = text \"from elsewhere\"\n"
      "CompressionLevel = long 42\nSomethingNew = boolean true\n");
  ASSERT_TRUE(bag.has_value());
  // Neither the higher version nor the unknown name makes the load fail.
  ASSERT_EQ(Persistence(control).Load(*bag), SOk);
  EXPECT_TRUE(control.Get("BasePath") == Variant(u"data"));  // no change handler on load
  EXPECT_TRUE(control.Get("Password") == Variant(u"from elsewhere"));
  // SetCompressionLevel would clamp 42 to 9. Load bypasses it, so code that uses the level cannot
  // rely on the range 0 to 9.
  EXPECT_TRUE(control.Get("CompressionLevel") == Variant(42));
  EXPECT_TRUE(control.Get("PreservePaths") == Variant(true));  // missing: the default
  EXPECT_TRUE(control.Get("ProcessSubfolders") == Variant(true));

  PropertyBag saved;
  ASSERT_EQ(Persistence(control).Save(saved, false), SOk);
  EXPECT_TRUE(*saved.Read("_Version") == Variant(0x10000));  // written back as 1.0
  // The control holds a password at this point, so its absence comes from Save leaving it out and
  // not from an empty value. Read gives null for a name the bag lacks.
  EXPECT_EQ(saved.Read("Password"), nullptr);
}

TEST_F(DesignHost, DrawingOfA100By50Control) {
  testing::ScriptObject control = NewControl();
  auto* view = QueryInterface<ViewObject>(control.object());
  ASSERT_NE(view, nullptr);
  RgbaImage image;
  ASSERT_EQ(view->Draw(100, 50, &image), SOk);
  ASSERT_EQ(image.width, 100);
  ASSERT_EQ(image.height, 50);
  const Rgba white{255, 255, 255, 255}, yellow{255, 255, 0, 255}, black{0, 0, 0, 255},
      gray{128, 128, 128, 255};
  // Corners: light at the top-left, the dark sides take the other three.
  EXPECT_EQ(image.At(0, 0), EdgeOuterLight);
  EXPECT_EQ(image.At(99, 0), EdgeOuterShadow);
  EXPECT_EQ(image.At(0, 49), EdgeOuterShadow);
  EXPECT_EQ(image.At(99, 49), EdgeOuterShadow);
  // The two rings along each side.
  for (int x : {10, 50, 97}) {
    // The samples stop at x = 97 because the inner dark side takes over at 98 in row 1; the rows
    // below stop at y = 47 for the same reason.
    EXPECT_EQ(image.At(x, 0), EdgeOuterLight) << x;
    EXPECT_EQ(image.At(x, 1), EdgeInnerLight) << x;
    EXPECT_EQ(image.At(x, 49), EdgeOuterShadow) << x;
    EXPECT_EQ(image.At(x, 48), EdgeInnerShadow) << x;
  }
  for (int y : {10, 25, 47}) {
    EXPECT_EQ(image.At(0, y), EdgeOuterLight) << y;
    EXPECT_EQ(image.At(1, y), EdgeInnerLight) << y;
    EXPECT_EQ(image.At(99, y), EdgeOuterShadow) << y;
    EXPECT_EQ(image.At(98, y), EdgeInnerShadow) << y;
  }
  // The inner ring settles its corners as the outer one does: the dark side wins at the top-right
  // and bottom-left.
  EXPECT_EQ(image.At(98, 1), EdgeInnerShadow);
  EXPECT_EQ(image.At(1, 48), EdgeInnerShadow);
  // The icon at the top-left corner, transparent where it has no pixels.
  EXPECT_EQ(image.At(10, 10), yellow);
  EXPECT_EQ(image.At(3, 4), black);
  EXPECT_EQ(image.At(15, 10), gray);
  EXPECT_EQ(image.At(28, 29), black);
  EXPECT_EQ(image.At(2, 2), white);
  EXPECT_EQ(image.At(30, 30), white);
  // White everywhere else inside.
  for (int y = 2; y < 48; ++y) {
    // The two rings leave x from 2 to 97 and y from 2 to 47. The icon's square ends at x = 31, so
    // columns from 32 on must be white at every height, and row 40 then checks below the icon.
    for (int x = 32; x < 98; ++x) ASSERT_EQ(image.At(x, y), white) << x << "," << y;
  }
  for (int x = 2; x < 32; ++x) ASSERT_EQ(image.At(x, 40), white) << x;

  EXPECT_EQ(view->Draw(0, 50, &image), EInvalidArgument);
  // 100 by 2^30 is over 107 billion pixels, more than a 32-bit count can hold, so the size has to
  // be refused before an image of it is made.
  EXPECT_EQ(view->Draw(100, 1 << 30, &image), EInvalidArgument);
}

TEST_F(DesignHost, DrawingSavedAsPngReadsBackInPython) {
  if (!testing::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  const RgbaImage image = DrawControl(100, 50);
  const std::string path = folder.File("control.png");
  ASSERT_TRUE(WritePng(image, path));
  // Checks the chunk CRCs and inflates the rows; prints size and three pixels.
  const char* script =
      "import sys, zlib, struct\n"
      "d = open(sys.argv[1], 'rb').read()\n"
      "assert d[:8] == b'\\x89PNG\\r\\n\\x1a\\n'\n"
      "p, chunks = 8, {}\n"
      "while p < len(d):\n"
      "  n, = struct.unpack('>I', d[p:p+4]); t = d[p+4:p+8]; body = d[p+8:p+8+n]\n"
      "  assert struct.unpack('>I', d[p+8+n:p+12+n])[0] == zlib.crc32(t + body)\n"
      "  chunks[t] = chunks.get(t, b'') + body; p += 12 + n\n"
      "w, h = struct.unpack('>II', chunks[b'IHDR'][:8])\n"
      "rows = zlib.decompress(chunks[b'IDAT'])\n"
      "px = lambda x, y: rows[y*(1+4*w)+1+4*x : y*(1+4*w)+5+4*x].hex()\n"
      "print(w, h, px(0, 0), px(99, 49), px(10, 10), px(60, 25))\n";
  std::string output;
  // A failed assert in the script ends Python with a nonzero code, so a bad signature or CRC fails
  // here, before the pixels are compared.
  ASSERT_EQ(testing::RunProgram({"python3", "-c", script, path}, &output), 0);
  // The script reads pixels straight from the inflated rows, each one filter byte plus 4 * 100
  // bytes, so pixel (10, 10) starts at 10 * 401 + 1 + 40 = 4051. That holds only while WritePng
  // writes 8-bit RGBA with row filter 0; another filter would need undoing first.
  EXPECT_EQ(output, "100 50 c0c0c0ff 000000ff ffff00ff ffffffff\n");
}

// [id(N)] lines of one dispinterface in the type library source: DISPID to member name.
std::map<DispId, std::string> IdlMembers(const std::string& idl, const std::string& interfaceName) {
  std::map<DispId, std::string> members;
  // The newline ends the name: without it, a search for _DKolvane could also stop at
  // _DKolvaneEvents. The interface name must therefore be the last thing on its line in the
  // source.
  const size_t start = idl.find("dispinterface " + interfaceName + "\n");
  const size_t end = idl.find("};", start);
  std::istringstream lines(idl.substr(start, end - start));
  // Captures the id and the member name, skipping one type word between them; a semicolon ends a
  // property and a parenthesis opens a method's parameters. A line like "[id(7)] long Foo(" gives
  // 7 and Foo. The id must stand alone in its brackets and share a line with the name, or the
  // member is passed over.
  const std::regex member(R"(\[id\((-?\w+)\)\]\s+[\w*]+\s+(\w+)\s*[;(])");
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (!std::regex_search(line, match, member)) continue;
    const std::string id = match[1];
    // DISPID_ABOUTBOX is the one symbolic id handled, with its standard value -552. Any other name
    // makes std::stoi throw, and a hexadecimal id would be read as 0, so ids in the source have to
    // be decimal.
    members[id == "DISPID_ABOUTBOX" ? -552 : std::stoi(id)] = match[2];
  }
  return members;
}

std::map<DispId, std::string> RunTimeMembers(const InterfaceDescription& description) {
  std::map<DispId, std::string> members;
  // Keyed by id like the map from the source, so the two compare equal whatever order the members
  // are declared in. A repeated id keeps only its last name.
  for (const MemberDescription& m : description.members) members[m.id] = m.name;
  return members;
}

TEST_F(DesignHost, TypeInformationAtRunTimeMatchesTheTypeLibrarySource) {
  std::ifstream file(KOLVANE_SOURCE_DIR "/src/resources/kolvane.idl");
  ASSERT_TRUE(file.good());
  std::stringstream idl;
  idl << file.rdbuf();
  testing::ScriptObject control = NewControl();
  auto* classInfo = QueryInterface<ProvideClassInfo>(control.object());
  ASSERT_NE(classInfo, nullptr);
  const InterfaceDescription* dispatch = classInfo->GetDefaultInterface();
  const InterfaceDescription* events = classInfo->GetEventInterface();
  // The maps cover ids and names only; parameter and result types are not compared, apart from the
  // single checks further down.
  EXPECT_EQ(IdlMembers(idl.str(), "_DKolvane"), RunTimeMembers(*dispatch));
  EXPECT_EQ(IdlMembers(idl.str(), "_DKolvaneEvents"), RunTimeMembers(*events));
  EXPECT_EQ(dispatch->members.size(), 33u);
  EXPECT_EQ(events->members.size(), 6u);
  // GuidToString puts braces around its 36 characters, while uuid(...) in the source has none, so
  // substr(1, 36) strips them. The search is case-sensitive, so the hex digits must be written in
  // the same case in both places.
  EXPECT_NE(idl.str().find("uuid(" + GuidToString(dispatch->iid).substr(1, 36) + ")"), std::string::npos);
  EXPECT_NE(idl.str().find("uuid(" + GuidToString(events->iid).substr(1, 36) + ")"), std::string::npos);
  EXPECT_EQ(dispatch->FindByName(u"FileAttribute")->resultTypeName, "kvFileAttributes");
  EXPECT_TRUE(dispatch->hidden);
  // Parameter 1 is the data a GetData handler hands back to the control, so it has to be passed by
  // reference.
  EXPECT_EQ(events->FindById(eventid::GetData)->parameters[1].byReference, true);
  // A host takes the event interface's id from the type information and looks up the connection
  // point with it, so both must name the same interface or its sink could not be connected.
  EXPECT_EQ(QueryInterface<ConnectionPointContainer>(control.object())
                ->FindConnectionPoint(events->iid)
                ->GetInterfaceId(),
            events->iid);
}

}  // namespace
}  // namespace kolvane
