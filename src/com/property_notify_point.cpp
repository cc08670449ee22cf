#include "com/property_notify_point.h"

#include <algorithm>
#include <new>

#include "com/snapshot_enumerator.h"

namespace kolvane::com {

PropertyNotifyPoint::~PropertyNotifyPoint() {
  for (const CONNECTDATA& connection : connections_) connection.pUnk->Release();
}

STDMETHODIMP PropertyNotifyPoint::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) PropertyNotifyPoint::AddRef() { return owner_.AddRef(); }
STDMETHODIMP_(ULONG) PropertyNotifyPoint::Release() { return owner_.Release(); }

STDMETHODIMP PropertyNotifyPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = IID_IPropertyNotifySink;
  return S_OK;
}

STDMETHODIMP PropertyNotifyPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  *container = &owner_;
  owner_.AddRef();
  return S_OK;
}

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
  const auto found = std::find_if(connections_.begin(), connections_.end(),
                                  [cookie](const CONNECTDATA& c) { return c.dwCookie == cookie; });
  if (found == connections_.end()) return CONNECT_E_NOCONNECTION;
  IUnknown* sink = found->pUnk;
  connections_.erase(found);
  sink->Release();  // last: releasing a sink may run its code, which may call back here
  return S_OK;
}

STDMETHODIMP PropertyNotifyPoint::EnumConnections(IEnumConnections** connections) {
  if (connections == nullptr) return E_POINTER;
  *connections = ConnectionEnumerator::Create(connections_);
  return *connections != nullptr ? S_OK : E_OUTOFMEMORY;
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
