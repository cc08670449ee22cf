// Siting as an ActiveX control: the client site, verbs, extent, misc status and advise
// connections of IOleObject, the container's notifications of IOleControl, and in-place and
// UI activation without a window of its own (IOleInPlaceObject).
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "com/com_control.h"
#include "com/com_object.h"
#include "com/com_variant.h"
#include "control/control_identifiers.h"

namespace kolvane::com {

STDMETHODIMP ComControl::SetClientSite(IOleClientSite* site) {
  if (site != nullptr) site->AddRef();
  if (clientSite_ != nullptr) clientSite_->Release();
  clientSite_ = site;
  return S_OK;
}

STDMETHODIMP ComControl::GetClientSite(IOleClientSite** site) {
  if (site == nullptr) return E_POINTER;
  *site = clientSite_;
  if (clientSite_ != nullptr) clientSite_->AddRef();
  return S_OK;
}

STDMETHODIMP ComControl::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

STDMETHODIMP ComControl::Close(DWORD) {
  InPlaceDeactivate();
  if (adviseHolder_ != nullptr) adviseHolder_->SendOnClose();
  return S_OK;
}

STDMETHODIMP ComControl::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

STDMETHODIMP ComControl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker != nullptr) *moniker = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP ComControl::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

STDMETHODIMP ComControl::GetClipboardData(DWORD, IDataObject** data) {
  if (data != nullptr) *data = nullptr;
  return E_NOTIMPL;
}

namespace {

const wchar_t ObjectName[] = L"Kolvane Control";

// The verbs a container lists on its menu: the property page.
class VerbEnumerator final : public ComObject<IEnumOLEVERB> {
 public:
  STDMETHODIMP Next(ULONG count, OLEVERB* verbs, ULONG* fetched) override {
    if (verbs == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    ULONG given = 0;
    while (given < count && position_ < std::size(Verbs)) {
      const Verb& verb = Verbs[position_];
      const size_t bytes = (wcslen(verb.name) + 1) * sizeof(wchar_t);
      auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
      if (name == nullptr) break;
      memcpy(name, verb.name, bytes);
      verbs[given] = OLEVERB{verb.id, name, verb.flags, verb.attributes};
      ++position_;
      ++given;
    }
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    const size_t left = std::size(Verbs) - position_;
    position_ += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumOLEVERB** copy) override {
    if (copy == nullptr) return E_POINTER;
    auto* clone = new (std::nothrow) VerbEnumerator();
    if (clone != nullptr) clone->position_ = position_;
    *copy = clone;
    return clone != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  struct Verb {
    LONG id;
    const wchar_t* name;
    DWORD flags, attributes;
  };
  static constexpr Verb Verbs[] = {
      {OLEIVERB_PROPERTIES, L"&Properties...", MF_ENABLED, OLEVERBATTRIB_ONCONTAINERMENU}};
  size_t position_ = 0;
};

}  // namespace

// Showing and in-place activation make the control active at its place in the container;
// UI activation also tells the container's frame; hiding deactivates it; the properties verb
// shows the property page. There is no window and nothing else to show.
STDMETHODIMP ComControl::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent,
                                LPCRECT position) {
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
      return Activate(site, position, false);
    case OLEIVERB_UIACTIVATE:
      return Activate(site, position, true);
    case OLEIVERB_HIDE:
      return InPlaceDeactivate();
    case OLEIVERB_PROPERTIES:
      return ShowProperties(site != nullptr ? site : clientSite_, parent);
    default:
      return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
  }
}

HRESULT ComControl::Activate(IOleClientSite* site, LPCRECT position, bool userInterface) {
  if (position != nullptr) position_ = *position;
  IOleClientSite* activeSite = site != nullptr ? site : clientSite_;
  if (inPlaceSite_ == nullptr) {
    if (activeSite == nullptr) return S_OK;
    IOleInPlaceSiteWindowless* windowless = nullptr;
    IOleInPlaceSite* inPlace = nullptr;
    if (SUCCEEDED(activeSite->QueryInterface(IID_IOleInPlaceSiteWindowless,
                                             reinterpret_cast<void**>(&windowless)))) {
      if (windowless->CanWindowlessActivate() == S_OK) {
        inPlace = windowless;
      } else {
        windowless->Release();
        windowless = nullptr;
      }
    }
    if (inPlace == nullptr &&
        FAILED(activeSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))))
      return S_OK;  // a container without in-place activation only draws the control
    if (inPlace->CanInPlaceActivate() != S_OK) {
      inPlace->Release();
      return E_FAIL;
    }
    if (windowless != nullptr) {
      BOOL noRedraw = FALSE;
      windowless->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS);
    } else {
      inPlace->OnInPlaceActivate();
    }
    inPlaceSite_ = inPlace;
    windowless_ = windowless != nullptr;
    // The container says where the control is when the verb did not.
    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* document = nullptr;
    RECT place{}, clip{};
    OLEINPLACEFRAMEINFO info{};
    info.cb = sizeof info;
    if (SUCCEEDED(inPlace->GetWindowContext(&frame, &document, &place, &clip, &info)) &&
        position == nullptr)
      position_ = place;
    if (frame != nullptr) frame->Release();
    if (document != nullptr) document->Release();
  }
  if (!userInterface || uiActive_) return S_OK;
  uiActive_ = true;
  inPlaceSite_->OnUIActivate();
  RECT place{}, clip{};
  OLEINPLACEFRAMEINFO info{};
  info.cb = sizeof info;
  if (SUCCEEDED(inPlaceSite_->GetWindowContext(&frame_, &document_, &place, &clip, &info))) {
    IOleInPlaceActiveObject* active = this;
    if (frame_ != nullptr) frame_->SetActiveObject(active, ObjectName);
    if (document_ != nullptr) document_->SetActiveObject(active, ObjectName);
  } else {
    frame_ = nullptr;
    document_ = nullptr;
  }
  return S_OK;
}

HRESULT ComControl::ShowProperties(IOleClientSite* site, HWND parent) {
  // The container's own frame first, as a form designer shows it beside its other pages.
  if (site != nullptr) {
    IOleControlSite* controlSite = nullptr;
    if (SUCCEEDED(site->QueryInterface(IID_IOleControlSite, reinterpret_cast<void**>(&controlSite)))) {
      const HRESULT shown = controlSite->ShowPropertyFrame();
      controlSite->Release();
      if (shown == S_OK) return S_OK;
    }
    IOleWindow* window = nullptr;
    if (parent == nullptr &&
        SUCCEEDED(site->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)))) {
      window->GetWindow(&parent);
      window->Release();
    }
  }
  CAUUID pages{};
  HRESULT result = GetPages(&pages);
  if (FAILED(result)) return result;
  AddRef();  // the modal frame runs the container's messages
  IUnknown* self = static_cast<IDispatch*>(this);
  result = OleCreatePropertyFrame(parent, 0, 0, ObjectName, 1, &self, pages.cElems, pages.pElems,
                                  LOCALE_USER_DEFAULT, 0, nullptr);
  CoTaskMemFree(pages.pElems);
  Release();
  return result;
}

STDMETHODIMP ComControl::EnumVerbs(IEnumOLEVERB** verbs) {
  if (verbs == nullptr) return E_POINTER;
  *verbs = new (std::nothrow) VerbEnumerator();
  return *verbs != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ComControl::Update() { return S_OK; }
STDMETHODIMP ComControl::IsUpToDate() { return S_OK; }

STDMETHODIMP ComControl::GetUserClassID(CLSID* clsid) { return GetClassID(clsid); }

STDMETHODIMP ComControl::GetUserType(DWORD form, LPOLESTR* type) {
  if (type == nullptr) return E_POINTER;
  // The registered type name first; the control's own name when it is not registered.
  if (SUCCEEDED(OleRegGetUserType(ToGuid(ClsidKolvane), form, type))) return S_OK;
  const wchar_t name[] = L"Kolvane Control";
  *type = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof name));
  if (*type == nullptr) return E_OUTOFMEMORY;
  memcpy(*type, name, sizeof name);
  return S_OK;
}

STDMETHODIMP ComControl::SetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (size == nullptr) return E_POINTER;
  extent_ = *size;
  return S_OK;
}

STDMETHODIMP ComControl::GetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (size == nullptr) return E_POINTER;
  *size = extent_;
  return S_OK;
}

STDMETHODIMP ComControl::Advise(IAdviseSink* sink, DWORD* connection) {
  if (adviseHolder_ == nullptr && FAILED(CreateOleAdviseHolder(&adviseHolder_))) return E_OUTOFMEMORY;
  return adviseHolder_->Advise(sink, connection);
}

STDMETHODIMP ComControl::Unadvise(DWORD connection) {
  return adviseHolder_ != nullptr ? adviseHolder_->Unadvise(connection) : OLE_E_NOCONNECTION;
}

STDMETHODIMP ComControl::EnumAdvise(IEnumSTATDATA** advises) {
  if (advises == nullptr) return E_POINTER;
  *advises = nullptr;
  return adviseHolder_ != nullptr ? adviseHolder_->EnumAdvise(advises) : S_OK;
}

STDMETHODIMP ComControl::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (status == nullptr) return E_POINTER;
  *status = aspect == DVASPECT_CONTENT ? static_cast<DWORD>(KolvaneMiscStatus) : 0;
  return S_OK;
}

STDMETHODIMP ComControl::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

STDMETHODIMP ComControl::GetControlInfo(CONTROLINFO* info) {
  if (info == nullptr) return E_POINTER;
  info->cb = sizeof *info;
  info->hAccel = nullptr;  // no mnemonics
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

STDMETHODIMP ComControl::OnMnemonic(MSG*) { return E_NOTIMPL; }
STDMETHODIMP ComControl::OnAmbientPropertyChange(DISPID) { return S_OK; }

// Counted as the interface asks; the control's events are fired all the same, since its
// methods rely on the handlers' answers.
STDMETHODIMP ComControl::FreezeEvents(BOOL freeze) {
  frozen_ += freeze ? 1 : (frozen_ > 0 ? -1 : 0);
  return S_OK;
}

STDMETHODIMP ComControl::GetWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  *window = nullptr;
  return E_FAIL;  // no window of its own
}

STDMETHODIMP ComControl::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

STDMETHODIMP ComControl::InPlaceDeactivate() {
  if (inPlaceSite_ == nullptr) return S_OK;
  UIDeactivate();
  IOleInPlaceSite* site = inPlaceSite_;
  const bool windowless = windowless_;
  inPlaceSite_ = nullptr;
  windowless_ = false;
  IOleInPlaceSiteEx* extended = nullptr;
  if (windowless &&
      SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSiteEx, reinterpret_cast<void**>(&extended)))) {
    extended->OnInPlaceDeactivateEx(TRUE);
    extended->Release();
  } else {
    site->OnInPlaceDeactivate();
  }
  site->Release();
  return S_OK;
}

STDMETHODIMP ComControl::UIDeactivate() {
  if (!uiActive_) return S_OK;
  uiActive_ = false;
  IOleInPlaceFrame* frame = frame_;
  IOleInPlaceUIWindow* document = document_;
  frame_ = nullptr;
  document_ = nullptr;
  if (frame != nullptr) {
    frame->SetActiveObject(nullptr, nullptr);
    frame->Release();
  }
  if (document != nullptr) {
    document->SetActiveObject(nullptr, nullptr);
    document->Release();
  }
  if (inPlaceSite_ != nullptr) inPlaceSite_->OnUIDeactivate(FALSE);
  return S_OK;
}

STDMETHODIMP ComControl::SetObjectRects(LPCRECT position, LPCRECT) {
  if (position == nullptr) return E_POINTER;
  position_ = *position;
  return S_OK;
}

STDMETHODIMP ComControl::ReactivateAndUndo() { return E_NOTIMPL; }

}  // namespace kolvane::com
