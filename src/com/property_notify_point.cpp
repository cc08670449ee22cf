#include "com/property_notify_point.h"

#include <new>

namespace kolvane::com {

STDMETHODIMP PropertyNotifyPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (sink == nullptr || cookie == nullptr) return E_POINTER;
  *cookie = 0;
  IPropertyNotifySink* notify = nullptr;
  if (FAILED(sink->QueryInterface(IID_IPropertyNotifySink, reinterpret_cast<void**>(&notify))))
    return CONNECT_E_CANNOTCONNECT;
  try {
    connections_.push_back(CONNECTDATA{notify, nextCookie_});
  } catch (const std::bad_alloc&) {
    notify->Release();
    return E_OUTOFMEMORY;
  }
  *cookie = nextCookie_++;
  return S_OK;
}

STDMETHODIMP PropertyNotifyPoint::Unadvise(DWORD cookie) {
  return Disconnect(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
}

std::vector<IPropertyNotifySink*> PropertyNotifyPoint::Sinks() const {
  std::vector<IPropertyNotifySink*> sinks;
  try {
    sinks.reserve(connections_.size());
  } catch (const std::bad_alloc&) {
    return sinks;
  }
  for (const CONNECTDATA& connection : connections_) {
    auto* sink = static_cast<IPropertyNotifySink*>(connection.pUnk);
    sink->AddRef();
    sinks.push_back(sink);
  }
  return sinks;
}

bool PropertyNotifyPoint::RequestEdit(DISPID id) {
  bool granted = true;
  for (IPropertyNotifySink* sink : Sinks()) {
    // Only S_FALSE refuses; a sink that fails otherwise has no say.
    if (granted && sink->OnRequestEdit(id) == S_FALSE) granted = false;
    sink->Release();
  }
  return granted;
}

void PropertyNotifyPoint::Changed(DISPID id) {
  for (IPropertyNotifySink* sink : Sinks()) {
    sink->OnChanged(id);
    sink->Release();
  }
}

}  // namespace kolvane::com
