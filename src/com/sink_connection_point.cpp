#include "com/sink_connection_point.h"

#include <algorithm>

#include "com/snapshot_enumerator.h"

namespace kolvane::com {

SinkConnectionPoint::~SinkConnectionPoint() {
  for (const CONNECTDATA& connection : connections_) connection.pUnk->Release();
}

STDMETHODIMP SinkConnectionPoint::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SinkConnectionPoint::AddRef() { return container_.AddRef(); }
STDMETHODIMP_(ULONG) SinkConnectionPoint::Release() { return container_.Release(); }

STDMETHODIMP SinkConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = sinkInterface_;
  return S_OK;
}

STDMETHODIMP SinkConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  *container = &container_;
  container_.AddRef();
  return S_OK;
}

STDMETHODIMP SinkConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections == nullptr) return E_POINTER;
  *connections = ConnectionEnumerator::Create(connections_);
  return *connections != nullptr ? S_OK : E_OUTOFMEMORY;
}

bool SinkConnectionPoint::Disconnect(DWORD cookie) {
  const auto found = std::find_if(connections_.begin(), connections_.end(),
                                  [cookie](const CONNECTDATA& c) { return c.dwCookie == cookie; });
  if (found == connections_.end()) return false;
  IUnknown* sink = found->pUnk;
  connections_.erase(found);
  sink->Release();  // last: releasing a sink may run its code, which may call back here
  return true;
}

}  // namespace kolvane::com
