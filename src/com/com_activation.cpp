// What a windowless container asks of an active control: its messages and accelerators
// (IOleInPlaceObjectWindowless, IOleInPlaceActiveObject), quick activation in one call
// (IQuickActivate), the pointer over the inactive control (IPointerInactive) and the property
// pages (ISpecifyPropertyPages). The control takes no input and has nothing to show but its
// drawing, so each message is the container's.
#include <cstddef>

#include "com/com_control.h"
#include "com/property_page.h"

namespace kolvane::com {

STDMETHODIMP ComControl::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) {
  if (result != nullptr) *result = 0;
  return S_FALSE;  // not handled: the container's default processing applies
}

STDMETHODIMP ComControl::GetDropTarget(IDropTarget** target) {
  if (target == nullptr) return E_POINTER;
  *target = nullptr;
  return E_NOTIMPL;  // nothing can be dropped on it
}

STDMETHODIMP ComControl::TranslateAccelerator(LPMSG) { return S_FALSE; }
STDMETHODIMP ComControl::OnFrameWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP ComControl::OnDocWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP ComControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
STDMETHODIMP ComControl::EnableModeless(BOOL) { return S_OK; }

STDMETHODIMP ComControl::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  if (container == nullptr || control == nullptr) return E_POINTER;
  // A container of an older, shorter structure still gives the site and the sinks.
  if (container->cbSize < offsetof(QACONTAINER, dwAmbientFlags) || control->cbSize < sizeof *control)
    return E_INVALIDARG;
  SetClientSite(container->pClientSite);
  if (container->pAdviseSink != nullptr) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
  control->dwEventCookie = 0;
  control->dwPropNotifyCookie = 0;
  if (container->pUnkEventSink != nullptr &&
      FAILED(events_.Advise(container->pUnkEventSink, &control->dwEventCookie)))
    control->dwEventCookie = 0;
  if (container->pPropertyNotifySink != nullptr &&
      FAILED(propertyNotify_.Advise(container->pPropertyNotifySink, &control->dwPropNotifyCookie)))
    control->dwPropNotifyCookie = 0;
  GetMiscStatus(DVASPECT_CONTENT, &control->dwMiscStatus);
  GetViewStatus(&control->dwViewStatus);
  GetActivationPolicy(&control->dwPointerActivationPolicy);
  return S_OK;
}

STDMETHODIMP ComControl::SetContentExtent(LPSIZEL size) { return SetExtent(DVASPECT_CONTENT, size); }
STDMETHODIMP ComControl::GetContentExtent(LPSIZEL size) { return GetExtent(DVASPECT_CONTENT, size); }

STDMETHODIMP ComControl::GetActivationPolicy(DWORD* policy) {
  if (policy == nullptr) return E_POINTER;
  *policy = 0;  // never activated for the pointer: it has no cursor, no tips, no drop target
  return S_OK;
}

STDMETHODIMP ComControl::OnInactiveMouseMove(LPCRECT, LONG, LONG, DWORD) { return S_OK; }

STDMETHODIMP ComControl::OnInactiveSetCursor(LPCRECT, LONG, LONG, DWORD, BOOL setAlways) {
  if (!setAlways) return S_FALSE;  // the container's cursor
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  return S_OK;
}

STDMETHODIMP ComControl::GetPages(CAUUID* pages) {
  if (pages == nullptr) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (pages->pElems == nullptr) return E_OUTOFMEMORY;
  pages->pElems[0] = PropertyPageClsid();
  pages->cElems = 1;
  return S_OK;
}

}  // namespace kolvane::com
