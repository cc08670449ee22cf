// The control as Windows hosts meet it: one COM object around the control's server object
// (src/control), which answers IDispatch on _DKolvane through the same dispatch table as the
// Linux build, reports errors through EXCEPINFO and IErrorInfo, gives its class information,
// connects event sinks through IConnectionPoint, tells property changes to IPropertyNotifySink
// sinks, keeps its properties through IPersistPropertyBag, IPersistStreamInit and
// IPersistStorage, and is sited, activated (windowless), drawn and edited on a property page
// as a form designer's controls are.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <objsafe.h>
#include <olectl.h>

#include <memory>

#include "com/com_module.h"
#include "com/event_connection_point.h"
#include "com/property_notify_point.h"
#include "control/control_server_object.h"

namespace kolvane::com {

class ComControl : public IDispatch,
                   public ISupportErrorInfo,
                   public IProvideClassInfo2,
                   public IConnectionPointContainer,
                   public IPersistPropertyBag,
                   public IPersistStreamInit,
                   public IPersistStorage,
                   public IViewObjectEx,
                   public IOleObject,
                   public IOleControl,
                   public IOleInPlaceObjectWindowless,
                   public IOleInPlaceActiveObject,
                   public IQuickActivate,
                   public IPointerInactive,
                   public ISpecifyPropertyPages,
                   public IObjectSafety {
 public:
  // A new control with a reference count of 1; nullptr when it cannot be made.
  static ComControl* Create();

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                             DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                      VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;

  // IProvideClassInfo2
  STDMETHODIMP GetClassInfo(ITypeInfo** info) override;
  STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

  // IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // IPersist, IPersistPropertyBag and IPersistStreamInit (in com_persistence.cpp)
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP InitNew() override;
  STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
  STDMETHODIMP Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;
  STDMETHODIMP IsDirty() override;
  STDMETHODIMP Load(IStream* stream) override;
  STDMETHODIMP Save(IStream* stream, BOOL clearDirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;

  // IPersistStorage (in com_persistence.cpp): the same record as the stream's, in the
  // storage's stream "Contents", for compound-document containers (OleCreate, OleSave,
  // OleLoad).
  STDMETHODIMP InitNew(IStorage* storage) override;
  STDMETHODIMP Load(IStorage* storage) override;
  STDMETHODIMP Save(IStorage* storage, BOOL sameAsLoad) override;
  STDMETHODIMP SaveCompleted(IStorage* storage) override;
  STDMETHODIMP HandsOffStorage() override;

  // IViewObject and IViewObject2 (in com_view.cpp)
  STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device,
                    HDC targetDevice, HDC drawing, LPCRECTL bounds, LPCRECTL windowBounds,
                    BOOL(STDMETHODCALLTYPE* keepDrawing)(ULONG_PTR), ULONG_PTR argument) override;
  STDMETHODIMP GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device,
                           HDC targetDevice, LOGPALETTE** colors) override;
  STDMETHODIMP Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) override;
  STDMETHODIMP Unfreeze(DWORD freeze) override;
  STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;
  // IViewObjectEx: an opaque rectangle, hit wherever it is drawn.
  STDMETHODIMP GetRect(DWORD aspect, LPRECTL rect) override;
  STDMETHODIMP GetViewStatus(DWORD* status) override;
  STDMETHODIMP QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG closeHint,
                             DWORD* hit) override;
  STDMETHODIMP QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG closeHint,
                            DWORD* hit) override;
  STDMETHODIMP GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device,
                                HDC targetDevice, DVEXTENTINFO* info, LPSIZEL size) override;

  // IOleObject, IOleControl and IOleInPlaceObject (in com_siting.cpp): what a container
  // needs to place the control on a form. The control has no window: it is drawn through
  // IViewObject2 and is invisible at run time.
  STDMETHODIMP SetClientSite(IOleClientSite* site) override;
  STDMETHODIMP GetClientSite(IOleClientSite** site) override;
  STDMETHODIMP SetHostNames(LPCOLESTR application, LPCOLESTR document) override;
  STDMETHODIMP Close(DWORD saveOption) override;
  STDMETHODIMP SetMoniker(DWORD which, IMoniker* moniker) override;
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  STDMETHODIMP InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  STDMETHODIMP GetClipboardData(DWORD reserved, IDataObject** data) override;
  STDMETHODIMP DoVerb(LONG verb, LPMSG message, IOleClientSite* site, LONG index, HWND parent,
                      LPCRECT position) override;
  STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
  STDMETHODIMP Update() override;
  STDMETHODIMP IsUpToDate() override;
  STDMETHODIMP GetUserClassID(CLSID* clsid) override;
  STDMETHODIMP GetUserType(DWORD form, LPOLESTR* type) override;
  STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP Advise(IAdviseSink* sink, DWORD* connection) override;
  STDMETHODIMP Unadvise(DWORD connection) override;
  STDMETHODIMP EnumAdvise(IEnumSTATDATA** advises) override;
  STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
  STDMETHODIMP SetColorScheme(LOGPALETTE* palette) override;
  STDMETHODIMP GetControlInfo(CONTROLINFO* info) override;
  STDMETHODIMP OnMnemonic(MSG* message) override;
  STDMETHODIMP OnAmbientPropertyChange(DISPID id) override;
  STDMETHODIMP FreezeEvents(BOOL freeze) override;
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
  STDMETHODIMP InPlaceDeactivate() override;
  STDMETHODIMP UIDeactivate() override;
  STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override;
  STDMETHODIMP ReactivateAndUndo() override;

  // IOleInPlaceObjectWindowless and IOleInPlaceActiveObject (in com_activation.cpp): the
  // control takes no input, so every message and accelerator is left to the container.
  STDMETHODIMP OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  STDMETHODIMP GetDropTarget(IDropTarget** target) override;
  STDMETHODIMP TranslateAccelerator(LPMSG message) override;
  STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
  STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override;
  STDMETHODIMP EnableModeless(BOOL enable) override;

  // IQuickActivate: siting, the sinks and the control's status in one call.
  STDMETHODIMP QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  STDMETHODIMP SetContentExtent(LPSIZEL size) override;
  STDMETHODIMP GetContentExtent(LPSIZEL size) override;

  // IPointerInactive: nothing under the pointer needs the control active.
  STDMETHODIMP GetActivationPolicy(DWORD* policy) override;
  STDMETHODIMP OnInactiveMouseMove(LPCRECT bounds, LONG x, LONG y, DWORD keys) override;
  STDMETHODIMP OnInactiveSetCursor(LPCRECT bounds, LONG x, LONG y, DWORD message,
                                   BOOL setAlways) override;

  // ISpecifyPropertyPages: the one page of the persistent properties.
  STDMETHODIMP GetPages(CAUUID* pages) override;

  // IObjectSafety: the control writes and deletes files wherever it is told, so it is safe
  // neither for untrusted scripts nor for untrusted data, and says so: a browser-like host
  // that asks for either is refused.
  STDMETHODIMP GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override;
  STDMETHODIMP SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override;

  ControlServerObject& server() { return *server_; }

  // What the property frame of OLEIVERB_PROPERTIES shows: the container's own frame when its
  // site has one (IOleControlSite::ShowPropertyFrame), else the system's, modal over `parent`.
  HRESULT ShowProperties(IOleClientSite* site, HWND parent);

 private:
  // In-place activation at the container's site (windowless where the site offers it), and
  // UI activation too when `userInterface` is set.
  HRESULT Activate(IOleClientSite* site, LPCRECT position, bool userInterface);

 private:
  ComControl();
  virtual ~ComControl();

  ModuleUse use_;
  LONG references_ = 1;
  std::shared_ptr<ControlServerObject> server_;
  EventConnectionPoint events_;
  PropertyNotifyPoint propertyNotify_;
  ITypeInfo* typeInfo_ = nullptr;  // of _DKolvane, from the embedded type library
  IAdviseSink* viewSink_ = nullptr;
  IOleClientSite* clientSite_ = nullptr;
  IOleAdviseHolder* adviseHolder_ = nullptr;
  IOleInPlaceSite* inPlaceSite_ = nullptr;  // while in-place active
  bool windowless_ = false;                  // activated through IOleInPlaceSiteWindowless
  bool uiActive_ = false;
  IOleInPlaceFrame* frame_ = nullptr;        // while UI-active, the frame told of it
  IOleInPlaceUIWindow* document_ = nullptr;
  IStorage* storage_ = nullptr;              // between Load or InitNew and HandsOffStorage
  SIZEL extent_{847, 847};                   // 32 x 32 pixels, in 0.01 mm
  RECT position_{0, 0, 32, 32};
  long frozen_ = 0;
};

}  // namespace kolvane::com
