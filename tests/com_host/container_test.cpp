// KOLVANE.OCX in the containers that place controls on forms and in documents: a form
// designer of this test's own (created into a compound document's storage through OleCreate,
// quick-activated, in-place activated windowless, drawn at design time, edited on its
// property page, saved and loaded back), the system's property frame, and Wine's own ActiveX
// container window (atl.dll's AtlAxWin).
#include <gtest/gtest.h>

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <objsafe.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "com_host.h"
#include "control/control_drawing.h"
#include "kolvane/KolvaneCtrl.h"
#include "support/test_files.h"

namespace kolvane::comhost {
namespace {

using testing::TempDir;

// OleInitialize puts the test's thread into a single-threaded apartment, which in-place activation
// and the property frames need. A thread that is initialized already answers S_FALSE, which
// SUCCEEDED accepts. TearDown runs after the test body has returned, so COM objects held by its
// locals are gone before OleUninitialize.
class Container : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
  void TearDown() override { OleUninitialize(); }
};

// Looks the class up by its registered ProgID. The status is dropped, so an unregistered control
// shows up in the caller, when it tries to create from the class it got.
CLSID ControlClass() {
  CLSID clsid{};
  CLSIDFromProgID(L"KOLVANE.KolvaneCtrl.1", &clsid);
  return clsid;
}

// A property put or get by DISPID, as a container's property browser makes it.
CallResult PutById(IUnknown* object, DISPID id, Value value) {
  // The pieces of result are filled from two places: status is what Invoke itself returned, and
  // code is the scode the control put in the exception record, read only when the status is
  // DISP_E_EXCEPTION.
  CallResult result;
  IDispatch* dispatch = nullptr;
  object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  // Automation passes the new value of a property put as a named argument with this reserved
  // DISPID. With no named argument the call would not be a well-formed put.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS parameters{&value.v, &named, 1, 1};
  EXCEPINFO exception{};
  result.status = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT,
                                   &parameters, nullptr, &exception, nullptr);
  result.code = result.status == DISP_E_EXCEPTION ? exception.scode : 0;
  // The caller of Invoke owns the strings in EXCEPINFO. The record starts zeroed and SysFreeString
  // accepts null, so the three calls are right after a successful put as well.
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrHelpFile);
  dispatch->Release();
  return result;
}

// The reading counterpart of PutById. It returns no status, so a failed get is noticed only when
// the caller compares the value. The parameter block is empty because a plain property get takes
// no arguments.
Value GetById(IUnknown* object, DISPID id) {
  Value result;
  IDispatch* dispatch = nullptr;
  object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result.v,
                   nullptr, nullptr);
  dispatch->Release();
  return result;
}

// Only a VT_BOOL counts: a number 1 gives false here. The test is against VARIANT_FALSE because an
// Automation true is -1, not 1.
bool IsTrue(const Value& value) { return V_VT(&value.v) == VT_BOOL && V_BOOL(&value.v) != VARIANT_FALSE; }

// The same object, whatever interface of it each pointer is.
bool SameObject(IUnknown* a, IUnknown* b) {
  // Pointers to two interfaces of one object may differ, but COM requires that object to give the
  // same pointer each time it is asked for IID_IUnknown, so identity is decided on those pointers.
  // Two nulls do not count as the same object.
  IUnknown* first = nullptr;
  IUnknown* second = nullptr;
  a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&first));
  b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&second));
  const bool same = first != nullptr && first == second;
  if (first) first->Release();
  if (second) second->Release();
  return same;
}

// What a form designer is to its controls: the client site (windowless in-place activation,
// its own property frame), the frame told of the UI-active object, the view's advise sink and
// the property notification sink (which may refuse one property's change). Lives on the
// stack; every call is logged.
class Designer : public IOleClientSite,
                 public IOleInPlaceSiteWindowless,
                 public IOleControlSite,
                 public IOleInPlaceFrame,
                 public IAdviseSinkEx,
                 public IPropertyNotifySink {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    // IUnknown is inherited through six bases, so a plain cast would be ambiguous. It has to be
    // answered through the same base every time, here IOleClientSite, or the control would see the
    // designer as several different objects.
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) *object = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleInPlaceSite || iid == IID_IOleInPlaceSiteEx ||
             iid == IID_IOleInPlaceSiteWindowless)
      *object = windowless ? static_cast<IOleInPlaceSiteWindowless*>(this) : nullptr;
    else if (iid == IID_IOleWindow) *object = static_cast<IOleInPlaceSiteWindowless*>(this);
    else if (iid == IID_IOleControlSite) *object = static_cast<IOleControlSite*>(this);
    else if (iid == IID_IOleInPlaceFrame || iid == IID_IOleInPlaceUIWindow)
      *object = static_cast<IOleInPlaceFrame*>(this);
    else if (iid == IID_IAdviseSink || iid == IID_IAdviseSinkEx) *object = static_cast<IAdviseSinkEx*>(this);
    else if (iid == IID_IPropertyNotifySink) *object = static_cast<IPropertyNotifySink*>(this);
    else *object = nullptr;
    if (*object == nullptr) return E_NOINTERFACE;
    // The pointer handed out carries a reference which the control must release. The test checks
    // the sum of these at the end through references.
    AddRef();
    return S_OK;
  }
  // The designer lives on the stack, so Release only counts and never deletes. The count starts at
  // 1 for the test itself, and a return to 1 means that the control holds nothing any more.
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return S_OK; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer** container) override { *container = nullptr; return E_NOINTERFACE; }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleWindow
  STDMETHODIMP GetWindow(HWND* window) override { *window = nullptr; return E_FAIL; }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // IOleInPlaceSite, IOleInPlaceSiteEx, IOleInPlaceSiteWindowless
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { log.push_back("activate"); return S_OK; }
  STDMETHODIMP OnUIActivate() override { log.push_back("ui activate"); return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    *frame = this;
    // The frame pointer is an out parameter, so the reference goes to the control, which releases
    // it when it is done with the frame. The document window is left null because the frame is the
    // only one here.
    AddRef();
    *document = nullptr;
    *position = place;
    *clip = place;
    info->fMDIApp = FALSE;
    info->hwndFrame = nullptr;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { log.push_back("ui deactivate"); return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { log.push_back("deactivate"); return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }
  // The flags tell which kind of activation took place. Each kind gets a log entry of its own, so
  // a control that fell back to a window would log "activate ex" and fail the comparison in the
  // test.
  STDMETHODIMP OnInPlaceActivateEx(BOOL* noRedraw, DWORD flags) override {
    if (noRedraw != nullptr) *noRedraw = FALSE;
    log.push_back(flags & ACTIVATE_WINDOWLESS ? "activate windowless" : "activate ex");
    return S_OK;
  }
  STDMETHODIMP OnInPlaceDeactivateEx(BOOL) override { log.push_back("deactivate ex"); return S_OK; }
  STDMETHODIMP RequestUIActivate() override { return S_OK; }
  // S_OK is the permission to go windowless. A control asks this before it activates, and needs
  // another way if the site declines.
  STDMETHODIMP CanWindowlessActivate() override { return S_OK; }
  STDMETHODIMP GetCapture() override { return S_FALSE; }
  STDMETHODIMP SetCapture(BOOL) override { return S_OK; }
  STDMETHODIMP GetFocus() override { return S_FALSE; }
  STDMETHODIMP SetFocus(BOOL) override { return S_OK; }
  STDMETHODIMP GetDC(LPCRECT, DWORD, HDC* dc) override { *dc = nullptr; return E_NOTIMPL; }
  STDMETHODIMP ReleaseDC(HDC) override { return E_NOTIMPL; }
  STDMETHODIMP InvalidateRect(LPCRECT, BOOL) override { return S_OK; }
  STDMETHODIMP InvalidateRgn(HRGN, BOOL) override { return S_OK; }
  STDMETHODIMP ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return S_OK; }
  STDMETHODIMP AdjustRect(LPRECT) override { return S_OK; }
  STDMETHODIMP OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) override { *result = 0; return S_OK; }
  // IOleControlSite: the designer shows the control's pages in a frame of its own.
  STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
  STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
  STDMETHODIMP GetExtendedControl(IDispatch** control) override { *control = nullptr; return E_NOTIMPL; }
  STDMETHODIMP TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
  STDMETHODIMP OnFocus(BOOL) override { return S_OK; }
  // S_OK tells the control that the container has shown the pages itself, so the control must not
  // open the system's modal frame. That frame would block the test, which has no helper thread in
  // this case.
  STDMETHODIMP ShowPropertyFrame() override { log.push_back("own property frame"); return S_OK; }
  // IOleInPlaceUIWindow, IOleInPlaceFrame
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
    // The new object is referenced before the old one is released, so setting the same object
    // twice cannot destroy it in between. A null object, sent at deactivation, just clears the
    // field.
    if (object != nullptr) object->AddRef();
    if (active != nullptr) active->Release();
    active = object;
    log.push_back(object != nullptr ? "frame: active object" : "frame: no active object");
    return S_OK;
  }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }
  // IAdviseSinkEx
  STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override {}
  STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override {}
  STDMETHODIMP_(void) OnRename(IMoniker*) override {}
  STDMETHODIMP_(void) OnSave() override { log.push_back("saved"); }
  STDMETHODIMP_(void) OnClose() override { log.push_back("closed"); }
  STDMETHODIMP_(void) OnViewStatusChange(DWORD) override {}
  // IPropertyNotifySink
  STDMETHODIMP OnChanged(DISPID id) override {
    log.push_back("changed " + std::to_string(id));
    return S_OK;
  }
  // This is asked before the change, and S_FALSE is the veto. Only the id held in refused is
  // vetoed; the field rests at DISPID_UNKNOWN, which names no property, so by default changes go
  // through.
  STDMETHODIMP OnRequestEdit(DISPID id) override {
    log.push_back("request " + std::to_string(id));
    return id == refused ? S_FALSE : S_OK;
  }

  // The entries since the last call.
  std::vector<std::string> Take() {
    // Swapping leaves the log empty, so each comparison in the test covers only the calls made
    // since the one before it.
    std::vector<std::string> taken;
    taken.swap(log);
    return taken;
  }

  ULONG references = 1;
  bool windowless = true;
  DISPID refused = DISPID_UNKNOWN;
  RECT place{20, 10, 120, 60};
  // Owned: SetActiveObject takes a reference for it and drops it when another object or null is
  // set.
  IOleInPlaceActiveObject* active = nullptr;
  std::vector<std::string> log;
};

// The interfaces a container looks for, and what it finds.
struct Interface {
  const char* name;
  const IID* iid;
};
// Each row is asked of the control with QueryInterface and printed by name, so a new row is all it
// takes to extend the check.
const Interface Expected[] = {
    {"IDispatch", &IID_IDispatch},
    {"IProvideClassInfo2", &IID_IProvideClassInfo2},
    {"ISupportErrorInfo", &IID_ISupportErrorInfo},
    {"IConnectionPointContainer", &IID_IConnectionPointContainer},
    {"IPersistStreamInit", &IID_IPersistStreamInit},
    {"IPersistPropertyBag", &IID_IPersistPropertyBag},
    {"IPersistStorage", &IID_IPersistStorage},
    {"IViewObject2", &IID_IViewObject2},
    {"IViewObjectEx", &IID_IViewObjectEx},
    {"IOleObject", &IID_IOleObject},
    {"IOleControl", &IID_IOleControl},
    {"IOleInPlaceObject", &IID_IOleInPlaceObject},
    {"IOleInPlaceObjectWindowless", &IID_IOleInPlaceObjectWindowless},
    {"IOleInPlaceActiveObject", &IID_IOleInPlaceActiveObject},
    {"IQuickActivate", &IID_IQuickActivate},
    {"IPointerInactive", &IID_IPointerInactive},
    {"ISpecifyPropertyPages", &IID_ISpecifyPropertyPages},
    {"IObjectSafety", &IID_IObjectSafety},
};

// The result stays null when the object refuses the interface, so callers test the pointer and not
// a status. A pointer that comes back holds a reference the caller must release. T and iid have to
// name the same interface; the compiler cannot check that.
template <class T>
T* Query(IUnknown* object, REFIID iid) {
  T* result = nullptr;
  object->QueryInterface(iid, reinterpret_cast<void**>(&result));
  return result;
}

// Draws through IViewObjectEx into a 140 x 80 memory bitmap filled with 0x123456 and counts
// the pixels that differ from the control's own drawing of `place` (and from the fill
// outside it).
int DrawingDifferences(IViewObjectEx* view, const RECTL* bounds, const RECT& place) {
  HDC screen = ::GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = 140;
  // A negative height makes the bitmap top-down, so pixel (x, y) is at index y * 140 + x. At 32
  // bits a pixel the rows need no padding.
  format.bmiHeader.biHeight = -80;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  // The fill makes stray drawing visible: a pixel outside the expected rectangle must still hold
  // it afterwards, so painting too far counts as a difference just as a wrong pixel inside does.
  std::fill_n(static_cast<uint32_t*>(bits), 140 * 80, 0x00123456u);
  // The answer stays -1 when Draw does not return S_OK. Callers compare with 0, so a failed draw
  // cannot pass for a perfect one.
  int differences = -1;
  if (view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, memory, bounds, nullptr, nullptr,
                 0) == S_OK) {
    // GDI may hold drawing calls back in a batch. They must be carried out before the bitmap's
    // memory is read directly.
    GdiFlush();
    const int width = place.right - place.left, height = place.bottom - place.top;
    const RgbaImage expected = DrawControl(width, height);
    const auto* pixels = static_cast<const uint32_t*>(bits);
    differences = 0;
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 140; ++x) {
        // The expected pixel is the fill unless the point lies in place, whose right and bottom
        // edges are outside. For {5, 5, 45, 37} that is a 40 x 32 drawing, and bitmap pixel (5, 5)
        // is compared with its pixel (0, 0).
        uint32_t want = 0x123456u;
        if (x >= place.left && x < place.right && y >= place.top && y < place.bottom) {
          const Rgba color = expected.At(x - place.left, y - place.top);
          // A 32-bit DIB pixel is read as 0x00RRGGBB, so red moves up 16 bits and green 8. Red
          // 0x12, green 0x34 and blue 0x56 give 0x123456. The top byte is masked off in the
          // comparison below because it carries no color.
          want = (uint32_t{color.r} << 16) | (uint32_t{color.g} << 8) | color.b;
        }
        if ((pixels[y * 140 + x] & 0xFFFFFFu) != want) ++differences;
      }
    }
  }
  // A bitmap cannot be deleted while it is selected into a device context, so the former one goes
  // back first.
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return differences;
}

// The form designer's whole round: OleCreate into a document's storage, the interfaces it
// finds, quick activation with its sinks, the property notifications (a refused change does
// not happen), windowless in-place and UI activation, the design-time drawing at the place
// the site gave, the verbs, saving into the storage and loading back from the file, with
// values outside the ANSI code page intact.
TEST_F(Container, AFormDesignerCreatesActivatesDrawsSavesAndLoadsTheControl) {
  TempDir dir;
  const std::wstring document = (dir.path() / L"form.stg").wstring();
  const CLSID clsid = ControlClass();
  const wchar_t basePath[] = L"C:\\\u65e5\u672c\\\u0416 \u20ac";
  const wchar_t password[] = L"\u5bc6\u7801\u0416";
  // The designer and the event sink are declared outside the block below because they outlive the
  // first control: their reference counts are checked after it is gone, and the designer then
  // serves as the site for the loaded one.
  Designer designer;
  Sink events([](DISPID, std::vector<VARIANT*>&) {});
  {
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(document.c_str(),
                               STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage),
              S_OK);
    IOleObject* object = nullptr;
    // The designer is passed as the client site, so the control can be sited during creation.
    // OLERENDER_NONE asks for no cached picture, because the test draws through the control
    // itself.
    ASSERT_EQ(OleCreate(clsid, IID_IOleObject, OLERENDER_NONE, nullptr, &designer, storage,
                        reinterpret_cast<void**>(&object)),
              S_OK);
    IOleClientSite* site = nullptr;
    EXPECT_EQ(object->GetClientSite(&site), S_OK);
    EXPECT_EQ(site, static_cast<IOleClientSite*>(&designer)) << "sited first, as MiscStatus asks";
    if (site) site->Release();

    std::string found;
    for (const Interface& i : Expected) {
      IUnknown* answer = Query<IUnknown>(object, *i.iid);
      found += std::string(answer != nullptr ? "  yes " : "  NO  ") + i.name + "\n";
      // EXPECT and not ASSERT, so that one missing interface does not hide the rest of the list.
      // An interface that is there must also belong to the same object.
      EXPECT_NE(answer, nullptr) << i.name;
      if (answer != nullptr) {
        EXPECT_TRUE(SameObject(answer, object)) << i.name;
        answer->Release();
      }
    }
    std::printf("interfaces a container finds:\n%s", found.c_str());
    EXPECT_EQ(Query<IUnknown>(object, IID_IPersistFile), nullptr) << "no file of its own";

    IQuickActivate* quick = Query<IQuickActivate>(object, IID_IQuickActivate);
    // Quick activation hands over the site and all sinks in one call and gets the status bits and
    // connection cookies back in one answer. Both structures carry their size, which the caller
    // must set first.
    QACONTAINER offered{};
    offered.cbSize = sizeof offered;
    offered.pClientSite = &designer;
    offered.pAdviseSink = &designer;
    offered.pPropertyNotifySink = &designer;
    offered.pUnkEventSink = static_cast<IDispatch*>(&events);
    QACONTROL answered{};
    answered.cbSize = sizeof answered;
    ASSERT_EQ(quick->QuickActivate(&offered, &answered), S_OK);
    EXPECT_EQ(answered.dwMiscStatus, 132497u);
    EXPECT_EQ(answered.dwViewStatus, static_cast<DWORD>(VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND));
    // The cookies are nonzero only for connections that were made, so they show that the event
    // sink and the property sink were both taken up.
    EXPECT_NE(answered.dwEventCookie, 0u);
    EXPECT_NE(answered.dwPropNotifyCookie, 0u);
    EXPECT_EQ(answered.dwPointerActivationPolicy, 0u);
    EXPECT_GT(events.references(), 1u) << "the event sink is connected";
    QACONTROL small{};
    // An answer structure that claims to be four bytes short must be refused, or the control would
    // write past the end the caller declared.
    small.cbSize = sizeof small - 4;
    EXPECT_EQ(quick->QuickActivate(&offered, &small), E_INVALIDARG);
    quick->Release();

    // Persistent properties ask first and tell after; a refusal leaves the value; other
    // properties and failed puts tell nothing.
    designer.Take();
    EXPECT_EQ(PutById(object, dispid::BasePath, Value(basePath)).status, S_OK);
    designer.refused = dispid::CompressionLevel;
    const CallResult refused = PutById(object, dispid::CompressionLevel, Value(2L));
    EXPECT_EQ(refused.status, DISP_E_EXCEPTION);
    // The code is the 0x800A0000 range used for control errors plus the error number: 0x17F is 256
    // + 127 = 383.
    EXPECT_EQ(static_cast<unsigned long>(refused.code), 0x800A017Ful) << "383, set not permitted";
    // No put has reached the level yet, so 6 is the value the new control started with, and the
    // refusal left it in place.
    EXPECT_EQ(GetById(object, dispid::CompressionLevel).Long(), 6);
    designer.refused = DISPID_UNKNOWN;
    Value withNul;
    V_VT(&withNul.v) = VT_BSTR;
    // The length is given because a copy that stops at the terminator would hold only "a". The
    // BSTR keeps all three characters, and the control has to refuse the zero in the middle.
    V_BSTR(&withNul.v) = SysAllocStringLen(L"a\0b", 3);
    EXPECT_EQ(PutById(object, dispid::Password, withNul).status, DISP_E_EXCEPTION) << "380";
    EXPECT_EQ(PutById(object, 29 /* Threads */, Value(2L)).status, S_OK);
    EXPECT_EQ(PutById(object, dispid::CompressionLevel, Value(2L)).status, S_OK);
    EXPECT_EQ(PutById(object, dispid::Password, Value(password)).status, S_OK);
    Value no(0L);
    // A long owns no memory, so the variant can be given another type without being cleared first.
    V_VT(&no.v) = VT_BOOL;
    V_BOOL(&no.v) = VARIANT_FALSE;
    EXPECT_EQ(PutById(object, dispid::PreservePaths, no).status, S_OK);
    EXPECT_EQ(PutById(object, dispid::ProcessSubfolders, no).status, S_OK);
    // In order: BasePath is 4 and goes through; level 5 is asked and refused; the password with a
    // zero is 1, asked and then rejected, so no "changed 1" follows yet. Threads leaves no entry.
    // Then level, password, PreservePaths (3) and ProcessSubfolders (2) each give a request and a
    // change.
    EXPECT_EQ(designer.Take(),
              (std::vector<std::string>{"request 4", "changed 4", "request 5", "request 1",
                                        "request 5", "changed 5", "request 1", "changed 1",
                                        "request 3", "changed 3", "request 2", "changed 2"}));

    // Windowless in-place activation, then UI activation, which the frame is told of.
    RECT place{20, 10, 120, 60};
    // The rectangle passed here equals the designer's own place, so the drawing checks below
    // expect the same spot whichever of the two the control uses.
    ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &designer, 0, nullptr, &place), S_OK);
    ASSERT_EQ(object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &designer, 0, nullptr, &place), S_OK);
    // Activation appears once, although the UI verb could activate too: the control was active
    // already. The frame hears of the active object after the site's UI activation.
    EXPECT_EQ(designer.Take(), (std::vector<std::string>{"activate windowless", "ui activate",
                                                         "frame: active object"}));
    ASSERT_NE(designer.active, nullptr);
    EXPECT_TRUE(SameObject(designer.active, object));
    MSG key{};
    key.message = WM_KEYDOWN;
    key.wParam = VK_TAB;
    // S_FALSE hands the key back to the container, which can then use Tab to move between its
    // controls.
    EXPECT_EQ(designer.active->TranslateAccelerator(&key), S_FALSE) << "no keys of its own";
    IOleInPlaceObjectWindowless* windowless =
        Query<IOleInPlaceObjectWindowless>(object, IID_IOleInPlaceObjectWindowless);
    LRESULT handled = 1;
    // S_FALSE means that the message was not handled, so a windowless container goes on with its
    // own default handling.
    EXPECT_EQ(windowless->OnWindowMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(30, 20), &handled), S_FALSE);
    // A pointer that is not null to begin with shows that the control really writes null, and does
    // not merely leave the variable alone.
    IDropTarget* drop = reinterpret_cast<IDropTarget*>(1);
    windowless->GetDropTarget(&drop);
    EXPECT_EQ(drop, nullptr);

    // Drawn where the site placed it when the container gives no bounds, as a windowless
    // container draws; hit inside its bounds only.
    IViewObjectEx* view = Query<IViewObjectEx>(object, IID_IViewObjectEx);
    // Without bounds the control must use its in-place rectangle: 100 x 50 pixels at (20, 10). The
    // call after it gives bounds, which then win over that rectangle: 40 x 32 pixels at (5, 5).
    EXPECT_EQ(DrawingDifferences(view, nullptr, place), 0);
    const RECTL bounds{5, 5, 45, 37};
    EXPECT_EQ(DrawingDifferences(view, &bounds, RECT{5, 5, 45, 37}), 0);
    DWORD status = 0;
    EXPECT_EQ(view->GetViewStatus(&status), S_OK);
    EXPECT_TRUE(status & VIEWSTATUS_OPAQUE);
    struct Hit {
      POINT point;
      DWORD result;
    };
    // The points sit on the edges of {20, 10, 120, 60}. Left and top belong to the control, right
    // and bottom do not: x 119 is the last column that hits, while 120 and 19 are just outside.
    for (const Hit& hit : {Hit{{20, 10}, HITRESULT_HIT}, Hit{{119, 59}, HITRESULT_HIT},
                           Hit{{120, 30}, HITRESULT_OUTSIDE}, Hit{{19, 30}, HITRESULT_OUTSIDE}}) {
      // 99 is no hit result, so a call that succeeds without writing its answer is caught.
      DWORD got = 99;
      EXPECT_EQ(view->QueryHitPoint(DVASPECT_CONTENT, &place, hit.point, 0, &got), S_OK);
      EXPECT_EQ(got, hit.result) << hit.point.x << "," << hit.point.y;
    }
    // Extents are in HIMETRIC units of 0.01 mm, so this is 20 x 10 mm and not pixels. GetRect has
    // to report the new size in the same units.
    SIZEL extent{2000, 1000};
    EXPECT_EQ(object->SetExtent(DVASPECT_CONTENT, &extent), S_OK);
    RECTL rect{};
    EXPECT_EQ(view->GetRect(DVASPECT_CONTENT, &rect), S_OK);
    EXPECT_EQ(rect.right, 2000);
    EXPECT_EQ(rect.bottom, 1000);
    view->Release();

    IPointerInactive* pointer = Query<IPointerInactive>(object, IID_IPointerInactive);
    DWORD policy = 99;
    EXPECT_EQ(pointer->GetActivationPolicy(&policy), S_OK);
    EXPECT_EQ(policy, 0u);
    pointer->Release();

    // The verbs: the property page, on the container's menu, shown by the designer's own
    // frame when it has one.
    IEnumOLEVERB* verbs = nullptr;
    ASSERT_EQ(object->EnumVerbs(&verbs), S_OK);
    OLEVERB verb[2] = {};
    ULONG fetched = 0;
    // Two are asked for so that S_FALSE with one fetched proves that the list holds exactly one
    // verb.
    EXPECT_EQ(verbs->Next(2, verb, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(verb[0].lVerb, OLEIVERB_PROPERTIES);
    EXPECT_STREQ(verb[0].lpszVerbName, L"&Properties...");
    EXPECT_TRUE(verb[0].grfAttribs & OLEVERBATTRIB_ONCONTAINERMENU);
    // The enumerator allocates the name for the caller, who frees it with the COM task allocator.
    CoTaskMemFree(verb[0].lpszVerbName);
    verbs->Release();
    EXPECT_EQ(object->DoVerb(OLEIVERB_PROPERTIES, nullptr, &designer, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(designer.Take(), std::vector<std::string>{"own property frame"});

    // Saved into the document.
    IPersistStorage* persist = Query<IPersistStorage>(object, IID_IPersistStorage);
    // The puts above made the control dirty. For IsDirty S_OK means changed and S_FALSE means
    // unchanged.
    EXPECT_EQ(persist->IsDirty(), S_OK);
    // OleSave writes the class id into the storage, has the control save its state and commits.
    // TRUE says that this is the storage the control already works with.
    ASSERT_EQ(OleSave(persist, storage, TRUE), S_OK);
    // Ends the state after a save in which the control must not write to its storage. Null means
    // that it keeps the storage it has. The control counts as unchanged only from here on.
    EXPECT_EQ(persist->SaveCompleted(nullptr), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    persist->Release();
    EXPECT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
    // Teardown goes from the outside in: the frame loses its active object, the UI goes, then the
    // in-place state ends. The absence of "saved" fits OLECLOSE_NOSAVE.
    EXPECT_EQ(designer.Take(), (std::vector<std::string>{"frame: no active object", "ui deactivate",
                                                         "deactivate ex"}));
    windowless->Release();
    // The control gives its site reference back here. The zero counts that follow show that every
    // queried interface was released and that the control no longer holds the storage.
    object->SetClientSite(nullptr);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(storage->Release(), 0u);
  }
  EXPECT_EQ(designer.references, 1u) << "the control gave back every reference to its site";
  if (designer.active != nullptr) designer.active->Release();
  designer.active = nullptr;
  events.Disconnect();
  EXPECT_EQ(events.references(), 1u);

  // Loaded back from the file, by the class the document names.
  IStorage* storage = nullptr;
  // The file is opened for exclusive use, which works only because the first storage was fully
  // released above.
  ASSERT_EQ(StgOpenStorage(document.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                           nullptr, 0, &storage),
            S_OK);
  CLSID stored{};
  EXPECT_EQ(ReadClassStg(storage, &stored), S_OK);
  EXPECT_TRUE(IsEqualCLSID(stored, clsid));
  IOleObject* loaded = nullptr;
  ASSERT_EQ(OleLoad(storage, IID_IOleObject, &designer, reinterpret_cast<void**>(&loaded)), S_OK);
  // The path was put without a final backslash. The control keeps a folder with one, and it is
  // that form which was saved.
  EXPECT_EQ(GetById(loaded, dispid::BasePath).Text(), std::wstring(basePath) + L"\\");
  EXPECT_EQ(GetById(loaded, dispid::Password).Text(), password);
  EXPECT_EQ(GetById(loaded, dispid::CompressionLevel).Long(), 2);
  EXPECT_FALSE(IsTrue(GetById(loaded, dispid::PreservePaths)));
  EXPECT_FALSE(IsTrue(GetById(loaded, dispid::ProcessSubfolders)));
  IPersistStorage* persist = Query<IPersistStorage>(loaded, IID_IPersistStorage);
  // OleLoad has already given the control its storage, and a control may be initialized only once.
  // HandsOffStorage then makes it let go of that storage before the file is closed.
  EXPECT_EQ(persist->Load(storage), CO_E_ALREADYINITIALIZED) << "it holds the storage it loaded";
  EXPECT_EQ(persist->HandsOffStorage(), S_OK);
  persist->Release();
  loaded->Close(OLECLOSE_NOSAVE);
  loaded->SetClientSite(nullptr);
  loaded->Release();
  storage->Release();
}

// A document whose stream is not the control's, or that lacks it, does not load.
TEST_F(Container, AStorageThatDoesNotHoldTheControlsStateIsRefused) {
  struct Case {
    const char* what;
    const char* contents;  // nullptr: no stream
  };
  for (const Case& c : {Case{"no Contents stream", nullptr},
                        Case{"a stream of another kind", "not the control's state at all"},
                        Case{"a record cut short", "KVPS\x05"}}) {
    IStorage* storage = nullptr;
    // Without a name the system picks a temporary file, and STGM_DELETEONRELEASE removes it with
    // the last release, so the cases leave nothing behind.
    ASSERT_EQ(StgCreateDocfile(nullptr,
                               STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE,
                               0, &storage),
              S_OK);
    // The right class id is written in each case, so OleLoad gets as far as creating the control,
    // and the failure comes from the state and not from an unknown class.
    WriteClassStg(storage, ControlClass());
    if (c.contents != nullptr) {
      IStream* stream = nullptr;
      ASSERT_EQ(storage->CreateStream(L"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                      0, 0, &stream),
                S_OK);
      // strlen leaves out the terminator, so the last case writes five bytes: four letters and one
      // byte of value 5.
      stream->Write(c.contents, static_cast<ULONG>(strlen(c.contents)), nullptr);
      // The stream was opened for exclusive use and has to be closed before the control can open
      // it.
      stream->Release();
    }
    IOleObject* object = nullptr;
    EXPECT_TRUE(FAILED(OleLoad(storage, IID_IOleObject, nullptr, reinterpret_cast<void**>(&object))))
        << c.what;
    if (object != nullptr) object->Release();
    storage->Release();
  }
}

// A property page site that records the page's status changes.
class PageSite : public IPropertyPageSite {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    *object = iid == IID_IUnknown || iid == IID_IPropertyPageSite ? this : nullptr;
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }
  // Counts only reports that carry the dirty flag, so other status changes do not disturb the
  // test's numbers.
  STDMETHODIMP OnStatusChange(DWORD flags) override {
    if (flags & PROPPAGESTATUS_DIRTY) ++dirtied;
    return S_OK;
  }
  STDMETHODIMP GetLocaleID(LCID* locale) override { *locale = LOCALE_USER_DEFAULT; return S_OK; }
  STDMETHODIMP GetPageContainer(IUnknown** container) override { *container = nullptr; return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }
  ULONG references = 1;
  int dirtied = 0;
};

// A property notification sink on its own, recording the properties that changed and
// refusing the change of one.
class ChangeLog : public IPropertyNotifySink {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    *object = iid == IID_IUnknown || iid == IID_IPropertyNotifySink ? this : nullptr;
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }
  STDMETHODIMP OnChanged(DISPID id) override { changed.push_back(id); return S_OK; }
  // A request is answered but not recorded, so a refused or failed put leaves changed as it was.
  STDMETHODIMP OnRequestEdit(DISPID id) override { return id == refused ? S_FALSE : S_OK; }
  ULONG references = 1;
  DISPID refused = DISPID_UNKNOWN;
  std::vector<DISPID> changed;
};

std::wstring WindowText(HWND window) {
  // Longer text is cut to 511 characters and the terminator. For a window of another thread in
  // this process the text is fetched with a message, so that thread has to be handling messages at
  // the time.
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

// A top-level window to put pages in; nullptr when this session cannot make windows.
HWND MakeFrameWindow() {
  // The window lacks WS_VISIBLE, so it stays off the screen and serves only as a parent. The
  // caller destroys it.
  return CreateWindowExW(0, L"STATIC", L"designer's frame", WS_POPUP, 0, 0, 500, 300, nullptr,
                         nullptr, nullptr, nullptr);
}

// The page in a frame of the test's own: it shows the control's values, marks itself dirty
// as the user edits, puts only the changed fields back on Apply (the container hears of each),
// and keeps the page dirty when the control refuses a value.
TEST_F(Container, ThePropertyPageShowsEditsAndAppliesThePersistentProperties) {
  Control control;
  ASSERT_TRUE(control.created());
  HWND frame = MakeFrameWindow();
  if (frame == nullptr) GTEST_SKIP() << "no windows can be made in this session";
  control.Put(L"BasePath", Value(L"C:\\data"));
  control.Put(L"Password", Value(L"\u5bc6\u7801"));
  control.Put(L"CompressionLevel", Value(4L));
  // The sink is connected after the three puts above, so it records only what the page does.
  ChangeLog changes;
  IConnectionPointContainer* container =
      control.As<IConnectionPointContainer>(IID_IConnectionPointContainer);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&changes, &cookie), S_OK);

  ISpecifyPropertyPages* specify = control.As<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
  CAUUID pages{};
  ASSERT_EQ(specify->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  IPropertyPage* page = nullptr;
  // The control names the page's class, and the page is created as an object of its own. The id
  // array belongs to the caller and can be freed only after this use.
  ASSERT_EQ(CoCreateInstance(pages.pElems[0], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                             reinterpret_cast<void**>(&page)),
            S_OK);
  CoTaskMemFree(pages.pElems);
  specify->Release();
  PageSite site;
  EXPECT_EQ(page->SetPageSite(&site), S_OK);
  IUnknown* objects[] = {control.dispatch()};
  EXPECT_EQ(page->SetObjects(1, objects), S_OK);
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_STREQ(info.pszTitle, L"General");
  EXPECT_GT(info.size.cx, 100);
  EXPECT_GT(info.size.cy, 50);
  CoTaskMemFree(info.pszTitle);
  RECT area{0, 0, info.size.cx, info.size.cy};
  ASSERT_EQ(page->Activate(frame, &area, FALSE), S_OK);
  EXPECT_EQ(page->Show(SW_SHOW), S_OK);
  // The frame has no other children, so its first child is the page's dialog.
  HWND dialog = GetWindow(frame, GW_CHILD);
  ASSERT_NE(dialog, nullptr);
  // Each field is 100 plus its property's DISPID.
  auto field = [&](DISPID id) { return GetDlgItem(dialog, 100 + id); };
  EXPECT_EQ(WindowText(field(dispid::BasePath)), L"C:\\data\\");
  EXPECT_EQ(WindowText(field(dispid::Password)), L"\u5bc6\u7801");
  EXPECT_TRUE(GetWindowLongW(field(dispid::Password), GWL_STYLE) & ES_PASSWORD);
  EXPECT_EQ(WindowText(field(dispid::CompressionLevel)), L"4");
  EXPECT_EQ(SendMessageW(field(dispid::PreservePaths), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(field(dispid::ProcessSubfolders), BM_GETCHECK, 0, 0), BST_CHECKED);
  // Filling an edit field raises the same change notification as typing, so the page has to tell
  // its own filling from the user's.
  EXPECT_EQ(page->IsPageDirty(), S_FALSE) << "showing the values is no edit";
  EXPECT_EQ(site.dirtied, 0);

  // Setting the text notifies the dialog as typing would, and BM_CLICK flips the check box and
  // reports a click, so these three lines stand for three user edits.
  SetWindowTextW(field(dispid::CompressionLevel), L"9");
  SendMessageW(field(dispid::PreservePaths), BM_CLICK, 0, 0);
  SetWindowTextW(field(dispid::BasePath), L"D:\\\u65e5\u672c");
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  EXPECT_GE(site.dirtied, 3);
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(control.Get(L"CompressionLevel").value.Long(), 9);
  EXPECT_FALSE(IsTrue(control.Get(L"PreservePaths").value));
  EXPECT_TRUE(IsTrue(control.Get(L"ProcessSubfolders").value));
  EXPECT_EQ(control.Get(L"BasePath").value.Text(), L"D:\\\u65e5\u672c\\");
  EXPECT_EQ(control.Get(L"Password").value.Text(), L"\u5bc6\u7801");
  EXPECT_EQ(WindowText(field(dispid::BasePath)), L"D:\\\u65e5\u672c\\") << "as the control keeps it";
  // The order is the page's own and not that of the edits, which went level, check box, path. The
  // password and ProcessSubfolders were not touched and are missing from the list.
  EXPECT_EQ(changes.changed, (std::vector<DISPID>{dispid::BasePath, dispid::CompressionLevel,
                                                  dispid::PreservePaths}))
      << "only the fields that were edited are put";

  // A level beyond the highest is kept as the highest, and the page shows what was kept.
  changes.changed.clear();
  // The level was 9 already. Going to 0 first makes the 9 found after putting 12 a real result and
  // not the old value.
  SetWindowTextW(field(dispid::CompressionLevel), L"0");
  EXPECT_EQ(page->Apply(), S_OK);
  SetWindowTextW(field(dispid::CompressionLevel), L"12");
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(control.Get(L"CompressionLevel").value.Long(), 9);
  EXPECT_EQ(WindowText(field(dispid::CompressionLevel)), L"9");
  // A change the container refuses, and a level that is no number: Apply fails, the page
  // stays dirty, the level stays.
  changes.changed.clear();
  changes.refused = dispid::CompressionLevel;
  SetWindowTextW(field(dispid::CompressionLevel), L"3");
  EXPECT_TRUE(FAILED(page->Apply()));
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  EXPECT_EQ(control.Get(L"CompressionLevel").value.Long(), 9);
  changes.refused = DISPID_UNKNOWN;
  SetWindowTextW(field(dispid::CompressionLevel), L"");
  EXPECT_TRUE(FAILED(page->Apply())) << "an empty level is no number";
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  EXPECT_TRUE(changes.changed.empty());

  // Taken down in the order a property frame uses: the dialog is destroyed, the page lets go of
  // the control, then of its site. Its last release can then reach 0 and the site's count is back
  // at 1.
  EXPECT_EQ(page->Deactivate(), S_OK);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
  EXPECT_EQ(page->Release(), 0u);
  EXPECT_EQ(site.references, 1u);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  // The cookie is spent after the first call, and a second use has to be reported instead of being
  // accepted silently.
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(changes.references, 1u);
  point->Release();
  container->Release();
  DestroyWindow(frame);
}

// The window of `thread` that holds the page's base path field, and that field.
struct FoundPage {
  HWND top = nullptr, field = nullptr;
};
BOOL CALLBACK FindField(HWND window, LPARAM found) {
  // With BasePath at DISPID 4 this looks for the child with id 104. Returning FALSE ends the
  // enumeration at the first match.
  if (GetDlgCtrlID(window) == 100 + dispid::BasePath) {
    reinterpret_cast<FoundPage*>(found)->field = window;
    return FALSE;
  }
  return TRUE;
}
BOOL CALLBACK FindPageWindow(HWND window, LPARAM found) {
  // EnumChildWindows also visits children of children, so the field is found although the page
  // sits inside the frame's own windows. The outermost window is kept as top because that is the
  // one to be cancelled.
  EnumChildWindows(window, FindField, found);
  if (reinterpret_cast<FoundPage*>(found)->field == nullptr) return TRUE;
  reinterpret_cast<FoundPage*>(found)->top = window;
  return FALSE;
}

// DoVerb(OLEIVERB_PROPERTIES) in a container without a frame of its own: the system's modal
// property frame shows the page with the control's values. A helper thread reads the page and
// cancels the frame (and ends the modal loop should the frame never show).
TEST_F(Container, ThePropertiesVerbShowsThePageInTheSystemsFrame) {
  Control control;
  ASSERT_TRUE(control.created());
  HWND owner = MakeFrameWindow();
  if (owner == nullptr) GTEST_SKIP() << "no windows can be made in this session";
  control.Put(L"BasePath", Value(L"C:\\verb"));
  IOleObject* object = control.As<IOleObject>(IID_IOleObject);
  // The modal frame is created on this thread, which is how the helper finds it: it enumerates
  // only the windows of this thread.
  const DWORD thread = GetCurrentThreadId();
  std::atomic<bool> seen{false};
  std::wstring shown;
  std::thread helper([&] {
    // 200 attempts of 100 ms give the frame about 20 seconds to appear before the helper gives up.
    for (int attempt = 0; attempt < 200; ++attempt) {
      Sleep(100);
      FoundPage found;
      EnumThreadWindows(thread, FindPageWindow, reinterpret_cast<LPARAM>(&found));
      if (found.top == nullptr) continue;
      // This works because the test's thread is inside the frame's modal loop and answers
      // messages. The string needs no lock, as the other thread reads it only after the join.
      shown = WindowText(found.field);
      seen = true;
      // Posted as if Cancel had been clicked. The close message half a second later is for a frame
      // that did not react; if the window is gone by then, the post merely fails.
      PostMessageW(found.top, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      Sleep(500);
      PostMessageW(found.top, WM_CLOSE, 0, 0);
      return;
    }
    // Ends the modal loop when no page was found; otherwise DoVerb would not return and the test
    // would hang.
    PostThreadMessageW(thread, WM_QUIT, 0, 0);
  });
  // No site is given and the control has none, so there is no ShowPropertyFrame to ask. The call
  // blocks until the frame is closed, which is why a second thread is needed.
  const HRESULT shownResult = object->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, owner, nullptr);
  helper.join();
  MSG message;
  // Removes what is left in the queue, a WM_QUIT from the helper included, which would otherwise
  // end a message loop of a later test on this thread.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {}
  EXPECT_EQ(shownResult, S_OK);
  EXPECT_TRUE(seen) << "the frame with the page appeared";
  EXPECT_EQ(shown, L"C:\\verb\\");
  object->Release();
  DestroyWindow(owner);
}

// Wine's ActiveX container window hosts the control by its ProgID: it sites and activates
// it, the hosted control does the main job, and destroying the window lets go of it.
TEST_F(Container, AtlAxWinHostsTheControl) {
  HMODULE atl = LoadLibraryW(L"atl.dll");
  if (atl == nullptr) GTEST_SKIP() << "atl.dll is not there";
  using Init = BOOL(WINAPI*)();
  using GetControl = HRESULT(WINAPI*)(HWND, IUnknown**);
  auto init = reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxWinInit")));
  auto getControl =
      reinterpret_cast<GetControl>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxGetControl")));
  ASSERT_NE(init, nullptr);
  ASSERT_NE(getControl, nullptr);
  // Registers the AtlAxWin window class, so it has to come before the host window is created.
  ASSERT_TRUE(init());
  HWND frame = CreateWindowExW(0, L"STATIC", L"form", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
  if (frame == nullptr) GTEST_SKIP() << "no windows can be made in this session";
  // The window text is what the host creates: AtlAxWin takes it as the ProgID of the control to
  // put inside.
  HWND host = CreateWindowExW(0, L"AtlAxWin", L"KOLVANE.KolvaneCtrl.1", WS_CHILD | WS_VISIBLE, 10,
                              10, 64, 64, frame, nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  ShowWindow(frame, SW_SHOW);
  UpdateWindow(frame);
  IUnknown* hosted = nullptr;
  // The caller receives a reference of its own, which keeps the control alive past the window's
  // destruction until the release at the end.
  ASSERT_EQ(getControl(host, &hosted), S_OK);
  ASSERT_NE(hosted, nullptr);
  IOleObject* object = Query<IOleObject>(hosted, IID_IOleObject);
  IOleClientSite* site = nullptr;
  EXPECT_EQ(object->GetClientSite(&site), S_OK);
  EXPECT_NE(site, nullptr) << "the window sited the control";
  if (site != nullptr) site->Release();
  object->Release();

  TempDir dir;
  testing::WriteFileBytes(dir.File("data/hosted.txt"), "hosted");
  const std::wstring data = (dir.path() / L"data").wstring();
  const std::wstring archive = (dir.path() / L"hosted.zip").wstring();
  EXPECT_EQ(PutById(hosted, dispid::BasePath, Value(data.c_str())).status, S_OK);
  IDispatch* dispatch = Query<IDispatch>(hosted, IID_IDispatch);
  auto call = [&](DISPID id, std::vector<Value> arguments) {
    // DISPPARAMS holds arguments last first, so CreateZip gets its second argument at index 0 and
    // the archive path at index 1. The copies are shallow; arguments owns the values and outlives
    // the call.
    std::vector<VARIANT> reversed;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) reversed.push_back(it->v);
    DISPPARAMS parameters{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    Value result;
    dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, &result.v,
                     nullptr, nullptr);
    return result.Long();
  };
  EXPECT_EQ(call(dispid::CreateZip, {Value(archive.c_str()), Value(L"")}), 0);
  // The name is relative to BasePath, which was set to the data folder above.
  EXPECT_EQ(call(dispid::AddFile, {Value(L"hosted.txt"), Value(L"")}), 0);
  call(dispid::Close, {});
  // The archive was closed first and is opened again from disk, so the count of 1 is read from the
  // finished file.
  EXPECT_EQ(call(dispid::OpenZip, {Value(archive.c_str())}), 0);
  EXPECT_EQ(call(dispid::FileCount, {}), 1);
  call(dispid::Close, {});
  dispatch->Release();

  // The host goes first so that it drops its references. The test's own is then the last, and its
  // release has to give 0.
  DestroyWindow(host);
  EXPECT_EQ(hosted->Release(), 0u) << "the window let go of the control";
  DestroyWindow(frame);
}

}  // namespace
}  // namespace kolvane::comhost
