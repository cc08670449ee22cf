// Siting as an ActiveX control: the client site, verbs, extent, misc status and advise
// connections of IOleObject, the container's notifications of IOleControl, and in-place
// activation without a window of its own (IOleInPlaceObject).
#include "com/com_control.h"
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

// Showing and in-place activation make the control active at its place in the container;
// hiding deactivates it. There is no window and no user interface to show.
STDMETHODIMP ComControl::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND,
                                LPCRECT position) {
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE: {
      if (position != nullptr) position_ = *position;
      IOleClientSite* activeSite = site != nullptr ? site : clientSite_;
      if (inPlaceSite_ != nullptr || activeSite == nullptr) return S_OK;
      IOleInPlaceSite* inPlace = nullptr;
      if (FAILED(activeSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))))
        return S_OK;  // a container without in-place activation only draws the control
      if (inPlace->CanInPlaceActivate() != S_OK) {
        inPlace->Release();
        return E_FAIL;
      }
      inPlace->OnInPlaceActivate();
      inPlaceSite_ = inPlace;
      return S_OK;
    }
    case OLEIVERB_HIDE:
      return InPlaceDeactivate();
    default:
      return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
  }
}

STDMETHODIMP ComControl::EnumVerbs(IEnumOLEVERB** verbs) {
  if (verbs != nullptr) *verbs = nullptr;
  return OLEOBJ_E_NOVERBS;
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
  IOleInPlaceSite* site = inPlaceSite_;
  inPlaceSite_ = nullptr;
  site->OnInPlaceDeactivate();
  site->Release();
  return S_OK;
}

STDMETHODIMP ComControl::UIDeactivate() { return S_OK; }

STDMETHODIMP ComControl::SetObjectRects(LPCRECT position, LPCRECT) {
  if (position == nullptr) return E_POINTER;
  position_ = *position;
  return S_OK;
}

STDMETHODIMP ComControl::ReactivateAndUndo() { return E_NOTIMPL; }

}  // namespace kolvane::com
