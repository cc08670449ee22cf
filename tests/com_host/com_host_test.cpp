// KOLVANE.OCX as a C++ host on Windows meets it: created by its ProgID, events through a
// connection point with by-reference values written back, persistence through both
// interfaces, the type library against the dispatch table, and the drawing.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <objsafe.h>

#include "com_host.h"
#include "kolvane/control_dispatch.h"
#include "control/control_drawing.h"
#include "control/control_identifiers.h"
#include "support/test_files.h"

namespace kolvane::comhost {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Wide and Narrow convert character by character, without a code page, so the paths and texts
// passed through them have to be ASCII.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class ComHost : public ::testing::Test {
 protected:
  // SUCCEEDED also accepts S_FALSE, for a thread that is already initialized; that too needs its
  // CoUninitialize. Controls and sinks are locals of the test body, so they are gone before
  // TearDown leaves the apartment.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(ComHost, EventsArriveInOrderAndTheirByReferenceValuesTakeEffect) {
  TempDir dir;
  // The sizes drive the expected percentages below: 5000 + 7 + 2 = 5009 bytes in all.
  WriteFileBytes(dir.File("data/one.txt"), std::string(5000, '1'));
  WriteFileBytes(dir.File("data/skip.txt"), "skipped");
  WriteFileBytes(dir.File("data/two.txt"), "22");
  Control control;
  ASSERT_TRUE(control.created());
  std::vector<std::string> log;
  // The handler gets its arguments in declared order, so a[0] is the first parameter in each
  // signature noted below. It holds `log` by reference, so `log` is declared before the sink.
  Sink sink([&](DISPID event, std::vector<VARIANT*>& a) {
    switch (event) {
      case 1:  // Status(Filename, Progress, Cancel*)
      case 6:  // OverallStatus(currentfile, Progress, Cancel*)
        log.push_back((event == 1 ? "Status " : "Overall ") + Narrow(ArgumentText(a[0])) + " " +
                      std::to_string(ArgumentLong(a[1])));
        break;
      case 5:  // ZipPreprocessFile(Filename*, FileDate*, FileAttrib*, FileComment*, Cancel*)
        log.push_back("Zip " + Narrow(ArgumentText(a[0])));
        // Writing through the reference sets Cancel in the control's own variable, which drops
        // this one file and lets the run go on.
        if (ArgumentText(a[0]).find(L"skip") != std::wstring::npos) *V_I4REF(a[4]) = 1;
        if (ArgumentText(a[0]) == L"two.txt") {
          // A by-reference BSTR belongs to the caller once the handler returns, so the old string
          // is freed and a newly allocated one put in its place.
          SysFreeString(*V_BSTRREF(a[0]));
          *V_BSTRREF(a[0]) = SysAllocString(L"renamed.txt");
          // The comment is replaced under the same ownership rule as the name.
          SysFreeString(*V_BSTRREF(a[3]));
          *V_BSTRREF(a[3]) = SysAllocString(L"a comment");
        }
        break;
      case 4:  // UnzipPreprocessFile(Filename*, FileDate*, FileAttrib*, Cancel*)
        // Records the raw VARIANT types rather than the values, so the test can compare them with
        // the declared parameter types.
        log.push_back("Unzip " + std::to_string(V_VT(a[0])) + " " + std::to_string(V_VT(a[1])) +
                      " " + std::to_string(V_VT(a[2])) + " " + std::to_string(V_VT(a[3])));
        break;
      case 2:  // DataIn(Filename, Position, UncompressedData, Cancel*, EndOfData)
        // Logs position, block length and end flag, which together show how the data was cut up.
        log.push_back("DataIn " + std::to_string(ArgumentLong(a[1])) + " " +
                      std::to_string(SysStringLen(V_BSTR(a[2]))) + " " +
                      std::to_string(ArgumentLong(a[4])));
        break;
      case 3: {  // GetData(Filename, DataToCompress*, EndOfFile*)
        VARIANT* data = V_VARIANTREF(a[1]);
        // The control's VARIANT may already hold something, so it is cleared before its type and
        // value are overwritten.
        VariantClear(data);
        V_VT(data) = VT_BSTR;
        V_BSTR(data) = SysAllocString(L"abc");
        // The end flag is logged before it is changed, so both entries show the 0 that the control
        // passed in.
        log.push_back("GetData " + std::to_string(ArgumentLong(a[2])));
        // The log is emptied before the memory entry is added, so its size counts the GetData
        // calls: the second "abc" is the last block.
        if (log.size() >= 2) *V_I4REF(a[2]) = -1;
        break;
      }
    }
  });
  ASSERT_TRUE(sink.Connect(control));
  // The two connection points, the events' and the property notifications', as a host that
  // enumerates them finds them.
  IConnectionPointContainer* container =
      control.As<IConnectionPointContainer>(IID_IConnectionPointContainer);
  IEnumConnectionPoints* points = nullptr;
  ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* listed[3] = {};
  ULONG fetched = 0;
  // Three are asked for where two exist: S_FALSE with a count of 2 shows that the list ends there.
  EXPECT_EQ(points->Next(3, listed, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  GUID events{};
  // The identifier is kept in the project's own GUID type, so it goes through its text form to
  // become a Windows GUID.
  CLSIDFromString(Wide(GuidToString(IidDKolvaneEvents)).c_str(), &events);
  const IID* expectedIids[] = {&events, &IID_IPropertyNotifySink};
  for (int i = 0; i < 2; ++i) {
    IID listedIid{};
    listed[i]->GetConnectionInterface(&listedIid);
    EXPECT_TRUE(IsEqualIID(listedIid, *expectedIids[i])) << i;
    IConnectionPoint* found = nullptr;
    EXPECT_EQ(container->FindConnectionPoint(listedIid, &found), S_OK);
    // Looking a point up by its interface must give the very object that the enumeration listed,
    // not a second one.
    EXPECT_EQ(found, listed[i]);
    if (found != nullptr) found->Release();
    listed[i]->Release();
  }
  EXPECT_EQ(points->Reset(), S_OK);
  // Skipping exactly as many as there are still succeeds; only the Next after it finds nothing.
  EXPECT_EQ(points->Skip(2), S_OK);
  EXPECT_EQ(points->Next(1, listed, &fetched), S_FALSE);
  points->Release();
  container->Release();

  // The pattern "*.txt" is looked up below BasePath, so this has to come before AddFile.
  control.Put(L"BasePath", Value(Wide(dir.File("data")).c_str()));
  ASSERT_EQ(control.Call(L"CreateZip", {Value(Wide(dir.File("a.zip")).c_str()), Value(L"")}).status, S_OK);
  ASSERT_EQ(control.Call(L"AddFile", {Value(L"*.txt"), Value(L"")}).value.Long(), 0);
  // The archive is closed before the log is compared and before OpenZip reads the same file.
  control.Call(L"Close");
  // The overall total is every matching file's size (5009 bytes), the skipped one's too.
  EXPECT_EQ(log, (std::vector<std::string>{"Zip one.txt", "Status one.txt 40", "Overall one.txt 40",
                                           "Status one.txt 81", "Overall one.txt 81",
                                           "Status one.txt 100", "Overall one.txt 99", "Zip skip.txt",
                                           "Zip two.txt", "Status renamed.txt 100",
                                           "Overall renamed.txt 99"}));

  // Emptying the log leaves only the events of the next step to compare.
  log.clear();
  control.Call(L"OpenZip", {Value(Wide(dir.File("a.zip")).c_str())});
  EXPECT_EQ(control.Call(L"FileCount").value.Long(), 2) << "the cancelled file was skipped";
  // Index 1 is the second entry: the name and comment that the handler put in reached the archive,
  // not just the events.
  EXPECT_EQ(control.Call(L"Filename", {Value(1L)}).value.Text(), L"renamed.txt");
  EXPECT_EQ(control.Call(L"FileComment", {Value(1L)}).value.Text(), L"a comment");
  EXPECT_EQ(control.Call(L"ExtractToMemory", {Value(L"one.txt")}).value.Long(), 0);
  // 2048 + 2048 + 904 = 5000 bytes, then an empty block at position 5000 whose end flag is -1.
  EXPECT_EQ(log, (std::vector<std::string>{"DataIn 0 2048 0", "DataIn 2048 2048 0",
                                           "DataIn 4096 904 0", "DataIn 5000 0 -1"}));

  log.clear();
  // Extraction goes below BasePath too, so it is pointed at a separate folder, away from the
  // source files.
  control.Put(L"BasePath", Value(Wide(dir.File("out")).c_str()));
  EXPECT_EQ(control.Call(L"ExtractFile", {Value(L"renamed.txt")}).value.Long(), 0);
  ASSERT_FALSE(log.empty());
  // By reference as declared: BSTR*, DATE*, long*, long*.
  EXPECT_EQ(log[0], "Unzip " + std::to_string(VT_BSTR | VT_BYREF) + " " +
                        std::to_string(VT_DATE | VT_BYREF) + " " + std::to_string(VT_I4 | VT_BYREF) +
                        " " + std::to_string(VT_I4 | VT_BYREF));
  EXPECT_EQ(ReadFileBytes(dir.File("out/renamed.txt")), "22");
  control.Call(L"Close");

  log.clear();
  control.Call(L"CreateZip", {Value(Wide(dir.File("memory.zip")).c_str()), Value(L"")});
  // The size of 6 is announced up front and matches the two "abc" blocks the handler supplies. In
  // a DATE the whole part counts days and .5 is noon.
  EXPECT_EQ(control.Call(L"AddFileFromMemory", {Value(L"m.txt"), Value(6L), Value(37057.5, true),
                                                 Value(32L), Value(L"")})
                .value.Long(),
            0);
  control.Call(L"Close");
  EXPECT_EQ(log, (std::vector<std::string>{"GetData 0", "GetData 0"}));
  control.Call(L"OpenZip", {Value(Wide(dir.File("memory.zip")).c_str())});
  EXPECT_EQ(control.Call(L"FileSize", {Value(0L)}).value.Long(), 6) << "abc twice";
  control.Call(L"Close");

  sink.Disconnect();
  // The one reference left is the count the sink starts with.
  EXPECT_EQ(sink.references(), 1u) << "the control let go of the sink";
}

// The sink `connection` names and its cookie, as "<sink number>:<cookie>" (0 for an
// unknown sink); the reference Next handed out with it is released.
std::string Connected(const CONNECTDATA& connection, const std::vector<Sink*>& sinks) {
  // COM compares identities through IUnknown, as pUnk may be another interface pointer of the same
  // object. The sink answers IUnknown with its IDispatch pointer, hence the cast in the
  // comparison.
  IUnknown* identity = nullptr;
  connection.pUnk->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  size_t number = 0;
  for (size_t i = 0; i < sinks.size(); ++i)
    if (identity == static_cast<IDispatch*>(sinks[i])) number = i + 1;
  // Two references end here: the one QueryInterface just added and the one Next handed out with
  // pUnk.
  identity->Release();
  connection.pUnk->Release();
  return std::to_string(number) + ":" + std::to_string(connection.dwCookie);
}

// What Next hands out in chunks of `chunk` until it has no more, each call's result first.
std::vector<std::string> Enumerate(IEnumConnections* connections, ULONG chunk,
                                   const std::vector<Sink*>& sinks) {
  std::vector<std::string> seen;
  // Ten calls are more than the lists here need, so an enumerator that never ends gives "no end"
  // instead of hanging the test.
  for (int call = 0; call < 10; ++call) {
    std::vector<CONNECTDATA> got(chunk);
    // Starts at an impossible count, so a Next that leaves it unset shows up in the results.
    ULONG fetched = 99;
    const HRESULT result = connections->Next(chunk, got.data(), &fetched);
    seen.push_back(result == S_OK ? "S_OK" : result == S_FALSE ? "S_FALSE" : "failed");
    // The second condition keeps the loop inside `got` even if `fetched` is larger than the chunk.
    for (ULONG i = 0; i < fetched && i < chunk; ++i) seen.push_back(Connected(got[i], sinks));
    // Entries that come with S_FALSE are already recorded here, so a partly filled last chunk is
    // not lost.
    if (result != S_OK || fetched == 0) return seen;
  }
  seen.push_back("no end");
  return seen;
}

TEST_F(ComHost, HostsEnumerateTheConnectionsAndTheConnectionPoint) {
  Control control;
  ASSERT_TRUE(control.created());
  Sink first([](DISPID, std::vector<VARIANT*>&) {});
  Sink second([](DISPID, std::vector<VARIANT*>&) {});
  const std::vector<Sink*> sinks{&first, &second};
  ASSERT_TRUE(first.Connect(control));
  ASSERT_TRUE(second.Connect(control));
  // The expected texts have the form Connected returns. The first sink connected is the first one
  // listed.
  const std::string one = "1:" + std::to_string(first.cookie());
  const std::string two = "2:" + std::to_string(second.cookie());
  ASSERT_NE(first.cookie(), second.cookie());

  IConnectionPointContainer* container =
      control.As<IConnectionPointContainer>(IID_IConnectionPointContainer);
  GUID events{};
  CLSIDFromString(Wide(GuidToString(IidDKolvaneEvents)).c_str(), &events);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(events, &point), S_OK);
  IEnumConnections* connections = nullptr;
  ASSERT_EQ(point->EnumConnections(&connections), S_OK);
  // Taken after the enumerator exists, because its list holds references of its own. It is the
  // level each round below must return to.
  const ULONG held = first.references();

  struct Chunked {
    ULONG chunk;
    std::vector<std::string> seen;
  };
  // With two sinks, chunks of 1 need a third call to meet the end, chunks of 2 a second one, and a
  // chunk of 3 gets both sinks together with S_FALSE.
  for (const Chunked& c : {Chunked{1, {"S_OK", one, "S_OK", two, "S_FALSE"}},
                           Chunked{2, {"S_OK", one, two, "S_FALSE"}},
                           Chunked{3, {"S_FALSE", one, two}}}) {
    // One enumerator serves all rounds, and the round before left it at its end.
    EXPECT_EQ(connections->Reset(), S_OK);
    EXPECT_EQ(Enumerate(connections, c.chunk, sinks), c.seen) << "chunks of " << c.chunk;
    EXPECT_EQ(first.references(), held) << "each sink handed out was released once";
  }
  CONNECTDATA got[2] = {};
  EXPECT_EQ(connections->Next(2, got, nullptr), E_POINTER) << "more than one needs a count";
  // Back to the start, so that the next call returns the first sink whatever the refused call did
  // to the position.
  connections->Reset();
  EXPECT_EQ(connections->Next(1, got, nullptr), S_OK) << "one does not";
  EXPECT_EQ(Connected(got[0], sinks), one);

  // Skip past the end stops at the end; a clone starts where its original stands and moves
  // on its own.
  EXPECT_EQ(connections->Skip(0), S_OK);
  IEnumConnections* clone = nullptr;
  ASSERT_EQ(connections->Clone(&clone), S_OK);
  // One sink is left, so skipping two reports S_FALSE and stops at the end.
  EXPECT_EQ(connections->Skip(2), S_FALSE);
  EXPECT_EQ(Enumerate(connections, 1, sinks), std::vector<std::string>{"S_FALSE"});
  // The clone still stands behind the first sink: asked for two, it gets only the second.
  EXPECT_EQ(Enumerate(clone, 2, sinks), (std::vector<std::string>{"S_FALSE", two}));
  clone->Reset();
  // From the start, skipping one of two succeeds, which leaves the second sink for the next read.
  EXPECT_EQ(clone->Skip(1), S_OK);
  EXPECT_EQ(Enumerate(clone, 1, sinks), (std::vector<std::string>{"S_OK", two, "S_FALSE"}));
  connections->Reset();
  // Also from the start, skipping three of two stops at the end rather than beyond it.
  EXPECT_EQ(connections->Skip(3), S_FALSE);
  EXPECT_EQ(Enumerate(connections, 1, sinks), std::vector<std::string>{"S_FALSE"});

  // A sink disconnected after the list was taken stays in it (and referenced) until the last
  // enumerator over it goes; a new list leaves it out.
  first.Disconnect();
  connections->Reset();
  // The first sink still appears with its old cookie, because the list is a snapshot taken when
  // EnumConnections was called.
  EXPECT_EQ(Enumerate(connections, 2, sinks), (std::vector<std::string>{"S_OK", one, two, "S_FALSE"}));
  // The clone shares the snapshot, so this release alone does not free the sinks in it.
  connections->Release();
  EXPECT_GT(first.references(), 1u) << "the clone still holds the list";
  clone->Release();
  EXPECT_EQ(first.references(), 1u) << "the control and the list let go of the sink";
  // The variable is used again for a fresh enumerator, whose list is taken after the first sink
  // has left.
  ASSERT_EQ(point->EnumConnections(&connections), S_OK);
  EXPECT_EQ(Enumerate(connections, 2, sinks), (std::vector<std::string>{"S_FALSE", two}));
  connections->Release();
  second.Disconnect();
  EXPECT_EQ(second.references(), 1u);
  // Without any sinks the call still succeeds and gives an enumerator, whose first Next reports
  // the end.
  ASSERT_EQ(point->EnumConnections(&connections), S_OK);
  EXPECT_EQ(Enumerate(connections, 1, sinks), std::vector<std::string>{"S_FALSE"}) << "none left";
  connections->Release();

  // The container's list of its points: a clone keeps its position, Skip stops at the end.
  IEnumConnectionPoints* points = nullptr;
  ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
  IEnumConnectionPoints* pointsClone = nullptr;
  // Cloned before the original moves, so the clone stays at the first point.
  ASSERT_EQ(points->Clone(&pointsClone), S_OK);
  EXPECT_EQ(points->Skip(3), S_FALSE);
  IConnectionPoint* listed = nullptr;
  // A null count is allowed when one item is asked for, as with the connections above.
  EXPECT_EQ(points->Next(1, &listed, nullptr), S_FALSE);
  EXPECT_EQ(pointsClone->Next(1, &listed, nullptr), S_OK);
  // The events' point comes first and is the same object that FindConnectionPoint returned.
  EXPECT_EQ(listed, point);
  if (listed != nullptr) listed->Release();
  points->Release();
  pointsClone->Release();
  point->Release();
  container->Release();
}

TEST_F(ComHost, ErrorsComeAsExceptionInformationAndErrorInfo) {
  Control control;
  ASSERT_TRUE(control.created());
  // No archive has been opened, so the member itself fails: Invoke returns DISP_E_EXCEPTION and
  // the details arrive in EXCEPINFO.
  CallResult result = control.Call(L"FileCount");
  EXPECT_EQ(result.status, DISP_E_EXCEPTION);
  // The code is a signed long with its top bit set, so it is cast to compare with the unsigned
  // constant.
  EXPECT_EQ(static_cast<unsigned long>(result.code), 0x800A7D00ul);
  EXPECT_EQ(result.description, L"ZIP not open");
  EXPECT_EQ(result.source, L"KOLVANE");
  // A host asks this interface whether the thread's error object can be relied on for calls
  // through IDispatch.
  ISupportErrorInfo* support = control.As<ISupportErrorInfo>(IID_ISupportErrorInfo);
  ASSERT_NE(support, nullptr);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_OK);
  support->Release();
  IErrorInfo* info = nullptr;
  // GetErrorInfo takes the error object off the thread and passes its reference to the caller. It
  // is read before further failing calls could replace it.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  info->GetDescription(&description);
  EXPECT_STREQ(description, L"ZIP not open");
  SysFreeString(description);
  info->Release();

  // These three fail at different stages: finding the name, counting the arguments, and turning
  // the text "many" into a number. None of them is reported as an exception.
  EXPECT_EQ(control.Call(L"NoSuchMember").status, DISP_E_UNKNOWNNAME);
  EXPECT_EQ(control.Call(L"Filename").status, DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(control.Put(L"CompressionLevel", Value(L"many")).status, DISP_E_TYPEMISMATCH);
}

// An IPropertyBag over a list of names and values.
class MemoryBag : public IPropertyBag {
 public:
  // The bag lives on the test's stack, so it counts no references: QueryInterface adds none, and
  // AddRef and Release return fixed numbers.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    *object = (iid == IID_IUnknown || iid == IID_IPropertyBag) ? this : nullptr;
    return *object ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    // A stored value is copied with the type it was written with; the type the caller may have set
    // in `value` is not used for a conversion.
    for (auto& [key, stored] : values)
      if (key == name) return VariantCopy(value, &stored.v);
    // This is how a property bag reports a name it does not hold. The nearly empty bag further
    // down depends on the control accepting it.
    return E_INVALIDARG;
  }
  STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override {
    // A deep copy is kept, as the caller's VARIANT may be cleared after the call. Names are
    // appended without a check, so of two equal names Read and Find return the first.
    Value copy;
    VariantCopy(&copy.v, value);
    values.emplace_back(name, copy);
    return S_OK;
  }
  // The pointer leads into the vector, so a later Write may invalidate it. Null means the name was
  // never written, which the password check uses.
  const Value* Find(const wchar_t* name) const {
    for (auto& [key, stored] : values)
      if (key == name) return &stored;
    return nullptr;
  }
  std::vector<std::pair<std::wstring, Value>> values;
};

TEST_F(ComHost, PropertiesPersistThroughAPropertyBagAndAStream) {
  Control control;
  ASSERT_TRUE(control.created());
  IPersistStreamInit* stream = control.As<IPersistStreamInit>(IID_IPersistStreamInit);
  IPersistPropertyBag* persistBag = control.As<IPersistPropertyBag>(IID_IPersistPropertyBag);
  ASSERT_NE(stream, nullptr);
  ASSERT_NE(persistBag, nullptr);
  // A newly initialized control counts as unchanged; IsDirty answers S_FALSE for that and S_OK for
  // unsaved changes.
  EXPECT_EQ(stream->InitNew(), S_OK);
  EXPECT_EQ(stream->IsDirty(), S_FALSE);
  control.Put(L"Password", Value(L"secret"));
  EXPECT_EQ(stream->IsDirty(), S_OK) << "a designer that changes only the password saves it";
  // Initializing again drops the change made above, so the password is put once more with the
  // other properties.
  EXPECT_EQ(stream->InitNew(), S_OK);
  control.Put(L"Password", Value(L"secret"));
  control.Put(L"BasePath", Value(L"D:\\data"));
  control.Put(L"CompressionLevel", Value(3L));
  control.Put(L"PreservePaths", Value(0L));
  EXPECT_EQ(stream->IsDirty(), S_OK);

  MemoryBag bag;
  // The first TRUE clears the changed state, which the next check sees. The second asks for every
  // property, including those still at their defaults.
  EXPECT_EQ(persistBag->Save(&bag, TRUE, TRUE), S_OK);
  EXPECT_EQ(stream->IsDirty(), S_FALSE);
  ASSERT_NE(bag.Find(L"_Version"), nullptr);
  EXPECT_EQ(bag.Find(L"_Version")->Long(), 0x10000);
  // The control adds the closing backslash itself: "D:\data" was put and "D:\data\" is saved.
  EXPECT_EQ(bag.Find(L"BasePath")->Text(), L"D:\\data\\");
  EXPECT_EQ(bag.Find(L"CompressionLevel")->Long(), 3);
  // The property was put as the number 0, yet it is saved as a real true/false value.
  EXPECT_EQ(V_VT(&bag.Find(L"PreservePaths")->v), VT_BOOL);
  EXPECT_EQ(bag.Find(L"Password"), nullptr) << "the password is never saved in plain";
  // It is saved sealed for this user: hex digits that do not hold it in plain.
  ASSERT_NE(bag.Find(L"ProtectedPassword"), nullptr);
  const std::wstring sealed = bag.Find(L"ProtectedPassword")->Text();
  EXPECT_GT(sealed.size(), 32u);
  // find_first_not_of returning npos means that every character is a lowercase hex digit.
  EXPECT_EQ(sealed.find_first_not_of(L"0123456789abcdef"), std::wstring::npos);
  EXPECT_EQ(sealed.find(L"736563726574"), std::wstring::npos) << "\"secret\" in hex";

  IStream* memory = nullptr;
  // TRUE lets the stream free its memory when it is released.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &memory), S_OK);
  EXPECT_EQ(stream->Save(memory, TRUE), S_OK);
  ULARGE_INTEGER size{};
  EXPECT_EQ(stream->GetSizeMax(&size), S_OK);
  LARGE_INTEGER start{};
  // Saving left the position at the end, and Load reads from the current position.
  memory->Seek(start, STREAM_SEEK_SET, nullptr);

  // Way 0 loads the stream and way 1 the bag, each into a new control, and both must give the same
  // state. Only way 0 reads `memory`, so one rewind is enough.
  for (int way = 0; way < 2; ++way) {
    Control loaded;
    IPersistStreamInit* loadedStream = loaded.As<IPersistStreamInit>(IID_IPersistStreamInit);
    IPersistPropertyBag* loadedBag = loaded.As<IPersistPropertyBag>(IID_IPersistPropertyBag);
    ASSERT_EQ(way == 0 ? loadedStream->Load(memory) : loadedBag->Load(&bag, nullptr), S_OK) << way;
    EXPECT_EQ(loaded.Get(L"BasePath").value.Text(), L"D:\\data\\") << way;
    EXPECT_EQ(loaded.Get(L"CompressionLevel").value.Long(), 3) << way;
    // The whole results are kept, because the checks look at the VARIANT type as well as the
    // value.
    const CallResult preserve = loaded.Get(L"PreservePaths");
    const CallResult subfolders = loaded.Get(L"ProcessSubfolders");
    EXPECT_EQ(V_VT(&preserve.value.v), VT_BOOL) << way;
    EXPECT_EQ(V_BOOL(&preserve.value.v), VARIANT_FALSE) << way;
    // ProcessSubfolders was not put in this test, so this is its default, carried through saving
    // and loading. VARIANT_TRUE is -1, not 1.
    EXPECT_EQ(V_BOOL(&subfolders.value.v), VARIANT_TRUE) << way;
    // The same user who sealed the password loads it, so it opens again to its plain text.
    EXPECT_EQ(loaded.Get(L"Password").value.Text(), L"secret") << way;
    EXPECT_EQ(loadedStream->InitNew(), S_OK);
    EXPECT_EQ(loaded.Get(L"CompressionLevel").value.Long(), 6) << "InitNew resets";
    loadedStream->Release();
    loadedBag->Release();
  }
  // A sealed password this user cannot open (another user's or machine's): the state loads,
  // and the first entry written fails instead of going unencrypted, until Password is set.
  {
    TempDir dir;
    WriteFileBytes(dir.File("data/plain.txt"), "would be encrypted");
    MemoryBag foreign;
    Value other(L"01000000d08c9ddf0115d1118c7a00c04fc297eb0100000000");
    // Only this name is in the bag, so the load also has to manage without all the others.
    foreign.Write(L"ProtectedPassword", &other.v);
    Control loaded;
    IPersistPropertyBag* loadedBag = loaded.As<IPersistPropertyBag>(IID_IPersistPropertyBag);
    ASSERT_EQ(loadedBag->Load(&foreign, nullptr), S_OK);
    loadedBag->Release();
    // The password reads as empty, the same as none at all; the difference shows only when an
    // entry is written.
    EXPECT_EQ(loaded.Get(L"Password").value.Text(), L"");
    loaded.Put(L"BasePath", Value(Wide(dir.File("data")).c_str()));
    // Creating the archive still succeeds, since the refusal waits for the first entry.
    ASSERT_EQ(loaded.Call(L"CreateZip", {Value(Wide(dir.File("a.zip")).c_str()), Value(L"")}).status, S_OK);
    const CallResult refused = loaded.Call(L"AddFile", {Value(L"plain.txt"), Value(L"")});
    EXPECT_EQ(refused.status, DISP_E_EXCEPTION);
    EXPECT_EQ(refused.code, static_cast<long>(0x800A7D02));
    EXPECT_NE(refused.description.find(L"another user or machine"), std::wstring::npos)
        << Narrow(refused.description);
    // Putting a password replaces the one that could not be opened, and the same AddFile call then
    // works on the archive that is still open.
    loaded.Put(L"Password", Value(L"new"));
    EXPECT_EQ(loaded.Call(L"AddFile", {Value(L"plain.txt"), Value(L"")}).value.Long(), 0);
    loaded.Call(L"Close");
    ASSERT_EQ(loaded.Call(L"OpenZip", {Value(Wide(dir.File("a.zip")).c_str())}).value.Long(), 0);
    EXPECT_EQ(loaded.Call(L"FileCount").value.Long(), 1) << "only the entry written after Password was set";
    const CallResult crypted = loaded.Call(L"IsCrypted", {Value(0L)});
    // An entry in plain would also give a count of 1, so the encryption is checked separately.
    EXPECT_EQ(V_BOOL(&crypted.value.v), VARIANT_TRUE);
    loaded.Call(L"Close");
  }
  // A stream that is not the control's is refused instead of being read as one.
  IStream* garbage = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &garbage), S_OK);
  // 21 is the length of the text without its terminator. The rewind after it matters: at the end
  // of the stream, Load would fail for lack of data instead of for its content.
  garbage->Write("not a property stream", 21, nullptr);
  garbage->Seek(start, STREAM_SEEK_SET, nullptr);
  EXPECT_NE(stream->Load(garbage), S_OK);
  garbage->Release();
  memory->Release();
  stream->Release();
  persistBag->Release();
}

// An object whose default property (DISPID_VALUE) is a path, as a file system object's File.
class PathObject : public IDispatch {
 public:
  explicit PathObject(std::wstring path) : path_(std::move(path)) {}
  // Unlike the bag, this object counts its references, as the Value that carries it adds one and
  // releases it again.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    *object = iid == IID_IUnknown || iid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr;
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override { return --references_; }  // lives on the stack
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { *count = 0; return S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                      EXCEPINFO*, UINT*) override {
    // Only a read of the default property is answered. GetIDsOfNames is not implemented, so the
    // control has to ask for DISPID_VALUE directly.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || result == nullptr)
      return DISP_E_MEMBERNOTFOUND;
    // Counting the reads lets the test prove that the name came from here.
    ++reads;
    V_VT(result) = VT_BSTR;
    // The new string belongs to the caller, who clears the result.
    V_BSTR(result) = SysAllocString(path_.c_str());
    return S_OK;
  }
  int reads = 0;
  ULONG references_ = 1;

 private:
  std::wstring path_;
};

// VBA's `z.CreateZip Filename:="a.zip", comment:="x"`: named arguments in any order, mixed
// with positional ones, by the type library's parameter names in any case; and an object
// passed where a text is declared stands for its default property.
TEST_F(ComHost, NamedArgumentsAndObjectsWithADefaultProperty) {
  TempDir dir;
  WriteFileBytes(dir.File("data/one.txt"), "first");
  WriteFileBytes(dir.File("data/two.txt"), "second");
  Control control;
  ASSERT_TRUE(control.created());
  const std::wstring archive = Wide(dir.File("named.zip"));
  // The parameters are named in the reverse of their declared order, so matching them by position
  // would swap the path and the comment.
  CallResult created = control.CallNamed(
      L"CreateZip", {}, {{L"comment", Value(L"named comment")}, {L"Filename", Value(archive.c_str())}});
  ASSERT_EQ(created.status, S_OK) << created.description;
  EXPECT_EQ(created.value.Long(), 0);
  control.Put(L"BasePath", Value(Wide(dir.File("data")).c_str()));
  // Positional Filename, named COMMENT (names are case-insensitive).
  EXPECT_EQ(control.CallNamed(L"AddFile", {Value(L"one.txt")}, {{L"COMMENT", Value(L"c1")}}).status, S_OK);
  PathObject file(L"two.txt");
  // The temporary Value adds a reference to the object and drops it at the end of the statement.
  // The second argument is an ordinary empty text.
  EXPECT_EQ(control.Call(L"AddFile", {Value(&file), Value(L"")}).value.Long(), 0);
  // At least one read is required, not exactly one, so the control may ask for the path more than
  // once.
  EXPECT_GE(file.reads, 1);
  control.Call(L"Close");
  ASSERT_EQ(control.Call(L"OpenZip", {Value(archive.c_str())}).value.Long(), 0);
  EXPECT_EQ(control.Call(L"GlobalComment").value.Text(), L"named comment");
  ASSERT_EQ(control.Call(L"FileCount").value.Long(), 2);
  EXPECT_EQ(control.Call(L"Filename", {Value(0L)}).value.Text(), L"one.txt");
  EXPECT_EQ(control.Call(L"FileComment", {Value(0L)}).value.Text(), L"c1");
  EXPECT_EQ(control.Call(L"Filename", {Value(1L)}).value.Text(), L"two.txt");
  control.Call(L"Close");

  struct Refusal {
    const wchar_t* what;
    std::vector<Value> positional;
    std::vector<std::pair<std::wstring, Value>> named;
    HRESULT status;
  };
  // The unknown name is turned down by GetIDsOfNames, so CallNamed returns before invoking. In the
  // other two cases all the names are known, and only Invoke can see that one parameter is doubled
  // or missing.
  const Refusal refusals[] = {
      {L"a name that is no parameter", {}, {{L"Filename", Value(L"x.zip")}, {L"remark", Value(L"")}},
       DISP_E_UNKNOWNNAME},
      {L"a parameter given twice", {Value(L"x.zip")}, {{L"filename", Value(L"y.zip")}},
       DISP_E_PARAMNOTFOUND},
      {L"a parameter left out", {}, {{L"comment", Value(L"")}}, DISP_E_PARAMNOTOPTIONAL},
  };
  for (const Refusal& refusal : refusals) {
    EXPECT_EQ(control.CallNamed(L"CreateZip", refusal.positional, refusal.named).status,
              refusal.status)
        << Narrow(refusal.what);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.zip")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("y.zip")));
}

// The control writes files where a script tells it: it claims no safety for untrusted
// scripts or data, and refuses to be marked safe.
TEST_F(ComHost, TheControlDoesNotClaimToBeSafeForUntrustedScripts) {
  Control control;
  ASSERT_TRUE(control.created());
  IObjectSafety* safety = control.As<IObjectSafety>(IID_IObjectSafety);
  ASSERT_NE(safety, nullptr);
  for (const IID* iid : {&IID_IDispatch, &IID_IPersistPropertyBag, &IID_IPersistStorage}) {
    // Both start with bits set, so outputs that the call leaves untouched fail the checks below.
    DWORD supported = 0xffff, enabled = 0xffff;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(*iid, &supported, &enabled), S_OK);
    EXPECT_EQ(supported & INTERFACESAFE_FOR_UNTRUSTED_CALLER, 0u);
    EXPECT_EQ(supported & INTERFACESAFE_FOR_UNTRUSTED_DATA, 0u);
    EXPECT_EQ(enabled, 0u);
    // The first flag argument chooses which options to change and the second gives their new
    // state, so this asks for the option to be switched on.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(*iid, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                INTERFACESAFE_FOR_UNTRUSTED_CALLER),
              E_FAIL);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(*iid, INTERFACESAFE_FOR_UNTRUSTED_DATA,
                                                INTERFACESAFE_FOR_UNTRUSTED_DATA),
              E_FAIL);
    // Switching the option off asks for nothing the control lacks, so it succeeds.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(*iid, INTERFACESAFE_FOR_UNTRUSTED_CALLER, 0), S_OK);
  }
  DWORD supported = 0, enabled = 0;
  // For an interface outside the three above the answer is E_NOINTERFACE, not a set of empty
  // options.
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IStorage, &supported, &enabled), E_NOINTERFACE);
  safety->Release();
}

TEST_F(ComHost, TheTypeLibraryDescribesTheDispatchTable) {
  ITypeLib* library = nullptr;
  GUID libid;
  CLSIDFromString(Wide(GuidToString(LibidKolvane)).c_str(), &libid);
  // Loads the library through the registry as version 1.0, so the control has to be registered
  // before the test runs.
  ASSERT_EQ(LoadRegTypeLib(libid, 1, 0, 0x409, &library), S_OK);  // the library's locale
  ITypeInfo* info = nullptr;
  GUID diid;
  CLSIDFromString(Wide(GuidToString(IidDKolvane)).c_str(), &diid);
  ASSERT_EQ(library->GetTypeInfoOfGuid(diid, &info), S_OK);
  const InterfaceDescription& table = KolvaneDispatchInterface();
  for (const MemberDescription& member : table.members) {
    MEMBERID id = DISPID_UNKNOWN;
    std::wstring name = Wide(member.name);
    LPOLESTR names[] = {name.data()};
    // Goes from the table to the library: each member has to be found there by name and with the
    // same DISPID.
    ASSERT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK) << member.name;
    EXPECT_EQ(id, member.id) << member.name;
  }
  // Every true/false value the dispatch table declares is VT_BOOL in the compiled type
  // information, as hosts expect (VT_I1 or VT_UI1 shows as a number in a property sheet and
  // breaks `If z.StoreLinks Then` comparisons with True).
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  std::map<MEMBERID, VARTYPE> declared;
  // In a dispatch interface properties can be described as variables and methods as functions.
  // Both loops fill one map, keyed by member id, with the value or return type.
  for (UINT i = 0; i < attributes->cVars; ++i) {
    VARDESC* variable = nullptr;
    info->GetVarDesc(i, &variable);
    declared[variable->memid] = variable->elemdescVar.tdesc.vt;
    // Each description belongs to the type information and goes back through its matching release
    // call; its fields must not be used afterwards.
    info->ReleaseVarDesc(variable);
  }
  for (UINT i = 0; i < attributes->cFuncs; ++i) {
    FUNCDESC* function = nullptr;
    info->GetFuncDesc(i, &function);
    declared[function->memid] = function->elemdescFunc.tdesc.vt;
    if (function->memid == 20) {
      EXPECT_EQ(function->elemdescFunc.tdesc.vt, VT_USERDEFINED) << "FileAttribute";
    }
    info->ReleaseFuncDesc(function);
  }
  int booleans = 0;
  for (const MemberDescription& member : table.members) {
    if (member.result != VarType::Boolean) continue;
    ++booleans;
    // Checked first because operator[] would add a missing id with type 0 and hide that the
    // library lacks it.
    ASSERT_TRUE(declared.count(member.id)) << member.name;
    EXPECT_EQ(declared[member.id], VT_BOOL) << member.name;
  }
  // ProcessSubfolders, PreservePaths, StoreLinks, UnsafeLinks, GrowInPlace, IsCrypted.
  EXPECT_GE(booleans, 6);
  // Goes the other way: with every table member found by name, equal counts mean that the library
  // declares nothing extra.
  EXPECT_EQ(attributes->cVars + attributes->cFuncs, table.members.size());
  info->ReleaseTypeAttr(attributes);
  info->Release();
  library->Release();
}

TEST_F(ComHost, DrawingIntoAMemoryBitmapMatchesTheControlsDrawing) {
  Control control;
  ASSERT_TRUE(control.created());
  IViewObject2* view = control.As<IViewObject2>(IID_IViewObject2);
  ASSERT_NE(view, nullptr);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = 110;
  // A negative height makes the bitmap top-down, so pixel (x, y) is simply at y * 110 + x.
  format.bmiHeader.biHeight = -60;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  // The old bitmap is kept so that it can be selected back; a bitmap must not be deleted while a
  // device context holds it.
  HGDIOBJ previous = SelectObject(memory, bitmap);
  // Fills the bitmap with a known color, so that drawing outside the bounds shows up as a
  // difference.
  std::fill_n(static_cast<uint32_t*>(bits), 110 * 60, 0x00123456u);
  RECTL bounds{5, 7, 105, 57};  // 100 x 50 at (5, 7)
  ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, memory, &bounds, nullptr,
                       nullptr, 0),
            S_OK);
  // GDI may batch drawing calls, so they are flushed before the pixels are read directly from
  // memory.
  GdiFlush();
  // The expected picture comes from the drawing routine itself, so what is tested is the way
  // through IViewObject2: position, size and color order.
  const RgbaImage expected = DrawControl(100, 50);
  int differences = 0;
  const auto* pixels = static_cast<const uint32_t*>(bits);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 110; ++x) {
      // Masks off the top byte, which carries no color in this format.
      const uint32_t got = pixels[y * 110 + x] & 0xFFFFFFu;
      uint32_t want = 0x123456u;  // outside the bounds nothing is drawn
      // The right and bottom edges are exclusive: x runs from 5 to 104 and y from 7 to 56, which
      // is 100 by 50 pixels.
      if (x >= 5 && x < 105 && y >= 7 && y < 57) {
        const Rgba color = expected.At(x - 5, y - 7);
        // A 32-bit bitmap pixel is 0x00RRGGBB, so red goes to the high end and blue to the low.
        want = (uint32_t{color.r} << 16) | (uint32_t{color.g} << 8) | color.b;
      }
      if (got != want) ++differences;
    }
  }
  // Differences are counted and checked once, so a wrong drawing gives one failure instead of up
  // to 6600.
  EXPECT_EQ(differences, 0);
  // Two fixed colors back up the comparison, which would still pass if both pictures were wrong
  // alike. This is bitmap pixel (5, 7), the control's top left corner.
  EXPECT_EQ(pixels[7 * 110 + 5] & 0xFFFFFFu, 0xC0C0C0u) << "the raised edge's light corner";
  EXPECT_EQ(pixels[30 * 110 + 80] & 0xFFFFFFu, 0xFFFFFFu) << "white inside";
  SIZEL extent{};
  EXPECT_EQ(view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &extent), S_OK);
  // The extent is in HIMETRIC units of 0.01 mm and is the control's own size, not that of the
  // rectangle drawn above.
  EXPECT_EQ(extent.cx, 847);
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  view->Release();
}

}  // namespace
}  // namespace kolvane::comhost

namespace kolvane::comhost {
namespace {

// A container's site: counts the in-place activations it is told of.
class Site : public IOleClientSite, public IOleInPlaceSite {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    // Both bases have an IUnknown of their own, so each interface needs a cast to the right one,
    // and IUnknown is answered through the same base each time to keep one identity. IOleWindow is
    // a base of IOleInPlaceSite.
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) *object = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow) *object = static_cast<IOleInPlaceSite*>(this);
    else *object = nullptr;
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // The count is only watched: reaching zero deletes nothing, as the site is a local of the test.
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }
  STDMETHODIMP SaveObject() override { return S_OK; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
  // The site offers no window, so the control has to activate without a parent window.
  STDMETHODIMP GetWindow(HWND* window) override { *window = nullptr; return E_FAIL; }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // S_OK is the permission to go on; with S_FALSE the control would have to stay inactive.
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { ++activations; return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame**, IOleInPlaceUIWindow**, LPRECT, LPRECT,
                                LPOLEINPLACEFRAMEINFO) override { return E_NOTIMPL; }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { ++deactivations; return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }
  ULONG references = 1;
  int activations = 0, deactivations = 0;
};

TEST_F(ComHost, AContainerSitesActivatesAndReleasesTheControl) {
  // Declared outside the inner block so that it outlives the control, whose last references to it
  // are counted after the block.
  Site site;
  {
    Control control;
    ASSERT_TRUE(control.created());
    IOleObject* object = control.As<IOleObject>(IID_IOleObject);
    IOleControl* oleControl = control.As<IOleControl>(IID_IOleControl);
    IOleInPlaceObject* inPlace = control.As<IOleInPlaceObject>(IID_IOleInPlaceObject);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(oleControl, nullptr);
    ASSERT_NE(inPlace, nullptr);
    DWORD status = 0;
    EXPECT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(status, 132497u);
    EXPECT_EQ(object->SetClientSite(&site), S_OK);
    IOleClientSite* back = nullptr;
    EXPECT_EQ(object->GetClientSite(&back), S_OK);
    EXPECT_EQ(back, static_cast<IOleClientSite*>(&site));
    // GetClientSite returned an added reference, which would otherwise spoil the final count.
    back->Release();
    SIZEL size{2000, 1000};
    // The size has to come back exactly as given, without being rounded to whole pixels.
    EXPECT_EQ(object->SetExtent(DVASPECT_CONTENT, &size), S_OK);
    SIZEL got{};
    EXPECT_EQ(object->GetExtent(DVASPECT_CONTENT, &got), S_OK);
    EXPECT_EQ(got.cx, 2000);
    EXPECT_EQ(got.cy, 1000);
    RECT place{10, 10, 42, 42};
    EXPECT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, nullptr, &place), S_OK);
    // The control must announce its activation to the site once, no more.
    EXPECT_EQ(site.activations, 1);
    EXPECT_EQ(inPlace->SetObjectRects(&place, &place), S_OK);
    CONTROLINFO info{};
    EXPECT_EQ(oleControl->GetControlInfo(&info), S_OK);
    EXPECT_EQ(info.cAccel, 0);
    EXPECT_EQ(oleControl->FreezeEvents(TRUE), S_OK);
    EXPECT_EQ(oleControl->FreezeEvents(FALSE), S_OK);
    CLSID clsid{};
    EXPECT_EQ(object->GetUserClassID(&clsid), S_OK);
    LPOLESTR type = nullptr;
    EXPECT_EQ(object->GetUserType(USERCLASSTYPE_FULL, &type), S_OK);
    EXPECT_STREQ(type, L"Kolvane Control");
    // The control allocated this text with the COM task allocator, so the caller frees it there.
    CoTaskMemFree(type);
    // Closing while active must also deactivate the control, which the site's counter confirms. No
    // save is asked for.
    EXPECT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
    EXPECT_EQ(site.deactivations, 1);
    // Passing null makes the control drop the site, and the interface pointers are released before
    // the control itself goes out of scope.
    EXPECT_EQ(object->SetClientSite(nullptr), S_OK);
    inPlace->Release();
    oleControl->Release();
    object->Release();
  }
  EXPECT_EQ(site.references, 1u) << "every reference to the site was given back";
}

}  // namespace
}  // namespace kolvane::comhost

namespace kolvane::comhost {
namespace {

// The module's path as registration wrote it.
std::wstring RegisteredModulePath() {
  wchar_t path[MAX_PATH] = {};
  // The registry call takes the buffer's size in bytes, not characters, and writes back the size
  // used.
  LONG size = sizeof path;
  const std::wstring key = L"CLSID\\" + Wide(GuidToString(ClsidKolvane)) + L"\\InprocServer32";
  // An empty path stands for a missing registration, and the resource test stops on it before
  // opening anything.
  if (RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), path, &size) != ERROR_SUCCESS) return {};
  return path;
}

std::wstring VersionString(const std::vector<BYTE>& block, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  // 0409 is the language, US English, and 04B0 the code page, 1200 for Unicode. Strings under
  // another pair would count as missing.
  const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  // The pointer received leads into `block`, so nothing is freed and the block has to outlive its
  // use.
  if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
    return L"<missing>";
  // The reported length can include the terminator, so the text is cut at the first NUL. An empty
  // value stays distinct from "<missing>".
  return length > 0 ? std::wstring(value, wcsnlen(value, length)) : std::wstring();
}

// GetData may hand back a byte array (VT_ARRAY | VT_UI1): its bytes are the block as they
// are, NULs included, as a VB host that reads a file into a Byte array hands them over.
TEST_F(ComHost, GetDataTakesAByteArrayAsTheBlock) {
  TempDir dir;
  Control control;
  ASSERT_TRUE(control.created());
  // The length is given because the text holds NULs: without it the string would end after "a".
  // The five bytes are a, NUL, b, NUL and 0xFF.
  const std::string block("a\0b\0\xff", 5);
  int calls = 0;
  Sink sink([&](DISPID event, std::vector<VARIANT*>& a) {
    if (event != 3) return;  // GetData(Filename, DataToCompress*, EndOfFile*)
    VARIANT* data = V_VARIANTREF(a[1]);
    VariantClear(data);
    // A one-dimensional byte array starting at index 0, as long as the block.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(block.size()));
    void* bytes = nullptr;
    SafeArrayAccessData(array, &bytes);
    std::memcpy(bytes, block.data(), block.size());
    // The lock has to end before the array is handed over, because a locked array cannot be
    // destroyed.
    SafeArrayUnaccessData(array);
    V_VT(data) = VT_ARRAY | VT_UI1;
    // The control's VARIANT owns the array from here on, so the handler does not destroy it.
    V_ARRAY(data) = array;
    // The second block is the last: 5 + 5 gives the 10 bytes announced to AddFileFromMemory.
    if (++calls == 2) *V_I4REF(a[2]) = -1;
  });
  ASSERT_TRUE(sink.Connect(control));
  const std::wstring archive = Wide(dir.File("bytes.zip"));
  control.Call(L"CreateZip", {Value(archive.c_str()), Value(L"")});
  EXPECT_EQ(control.Call(L"AddFileFromMemory", {Value(L"b.bin"), Value(10L), Value(37057.5, true),
                                                 Value(32L), Value(L"")})
                .value.Long(),
            0);
  control.Call(L"Close");
  sink.Disconnect();
  control.Call(L"OpenZip", {Value(archive.c_str())});
  EXPECT_EQ(control.Call(L"FileSize", {Value(0L)}).value.Long(), 10) << "both blocks, whole";
  control.Put(L"BasePath", Value(Wide(dir.File("out")).c_str()));
  EXPECT_EQ(control.Call(L"ExtractFile", {Value(L"b.bin")}).value.Long(), 0);
  // The size alone would not show changed bytes, so the content is compared too, with its NULs and
  // the 0xFF.
  EXPECT_EQ(ReadFileBytes(dir.File("out/b.bin")), block + block);
  control.Call(L"Close");
}

// OpenZip and Close through the module, again and again, leave no memory behind: the table
// of open files once kept an entry for each reuse of a descriptor number (32 bytes a cycle).
TEST_F(ComHost, TwentyThousandOpenAndCloseCyclesKeepMemoryFlat) {
  TempDir dir;
  Control control;
  ASSERT_TRUE(control.created());
  WriteFileBytes(dir.File("data/a.txt"), "a");
  control.Put(L"BasePath", Value(Wide(dir.File("data")).c_str()));
  const std::wstring archive = Wide(dir.File("cycles.zip"));
  // A small archive is made first, so that each cycle opens a real file with one entry.
  control.Call(L"CreateZip", {Value(archive.c_str()), Value(L"")});
  ASSERT_EQ(control.Call(L"AddFile", {Value(L"a.txt"), Value(L"")}).value.Long(), 0);
  control.Call(L"Close");
  auto privateBytes = [] {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    // The size field tells the function that the larger structure is passed, the one with
    // PrivateUsage; hence the cast to the plain type.
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(),
                            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    // Signed, so that memory given back during the run gives a negative growth and not a huge
    // number.
    return static_cast<long long>(counters.PrivateUsage);
  };
  const Value path(archive.c_str());
  // These first cycles let one-time allocations happen before the measurement, so they do not
  // count as growth.
  for (int i = 0; i < 1000; ++i) {  // the heaps settle
    control.Call(L"OpenZip", {path});
    control.Call(L"Close");
  }
  const long long before = privateBytes();
  constexpr int Cycles = 20000;
  for (int i = 0; i < Cycles; ++i) {
    control.Call(L"OpenZip", {path});
    control.Call(L"Close");
  }
  const long long growth = privateBytes() - before;
  std::printf("private memory growth over %d OpenZip/Close cycles: %lld bytes\n", Cycles, growth);
  // The limit of 131072 bytes is about 6.5 bytes for each of the 20000 cycles, which leaves room
  // for noise but not for a small block kept each time.
  EXPECT_LT(growth, 128 * 1024) << "32 bytes a cycle would be 640 KB";
}

// Uses no fixture, as it reads the registered file through the registry, version and resource
// functions and never creates the control.
TEST(ModuleResources, VersionStringIconBitmapDialogTypeLibraryAndStub) {
  const std::wstring path = RegisteredModulePath();
  ASSERT_FALSE(path.empty());
  DWORD ignored = 0;
  // The size is 0 when the file has no version information, so the block is then empty and the
  // next check stops the test.
  std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
  ASSERT_FALSE(block.empty());
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00030003u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00070000u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00030003u);
  EXPECT_EQ(VersionString(block, L"FileVersion"), L"3.3.7.0");
  EXPECT_EQ(VersionString(block, L"FileDescription"), L"Kolvane ActiveX Control Module");
  EXPECT_EQ(VersionString(block, L"ProductName"), L"Kolvane ActiveX Control Module");
  EXPECT_EQ(VersionString(block, L"InternalName"), L"Kolvane");
  EXPECT_EQ(VersionString(block, L"OriginalFilename"), L"Kolvane.OCX");
  // Only the presence of this string matters, so an empty value passes.
  EXPECT_NE(VersionString(block, L"OLESelfRegister"), L"<missing>");

  // Loaded as data, the module runs none of its code; only its resources can be reached.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  wchar_t text[64] = {};
  // LoadStringW returns the number of characters without the terminator: 7 + 1 + 7 = 15.
  EXPECT_EQ(LoadStringW(module, 1, text, 64), 15);
  EXPECT_STREQ(text, L"Kolvane Control");
  // With sizes of 0 and no default-size flag the bitmap keeps its stored size, so the 16 by 16
  // check is about the resource itself.
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  ASSERT_NE(bitmap, nullptr);
  BITMAP bitmapInfo{};
  GetObjectW(bitmap, sizeof bitmapInfo, &bitmapInfo);
  EXPECT_EQ(bitmapInfo.bmWidth, 16);
  EXPECT_EQ(bitmapInfo.bmHeight, 16);
  DeleteObject(bitmap);
  for (int size : {32, 16}) {
    HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    EXPECT_NE(icon, nullptr) << size;
    if (icon) DestroyIcon(icon);
  }
  EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), L"TYPELIB"), nullptr);
  // Resource type 5 is RT_DIALOG.
  EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(5)), nullptr) << "dialog 1";
  EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(5)), nullptr)
      << "dialog 2, the property page";
  HRSRC stub = FindResourceW(module, L"SFX_EXE", L"BINARY");
  ASSERT_NE(stub, nullptr);
  // The pointer leads into the loaded module, so the bytes are read before FreeLibrary.
  const auto* stubBytes = static_cast<const char*>(LockResource(LoadResource(module, stub)));
  // Windows executables begin with the two letters MZ. Giving the length keeps the string from
  // running on into the binary data.
  EXPECT_EQ(std::string(stubBytes, 2), "MZ") << "the stub is a Windows program";
  FreeLibrary(module);
}

}  // namespace
}  // namespace kolvane::comhost
