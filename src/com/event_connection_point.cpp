/*
 * Links a host's sinks to the event source in the control's server and mirrors each link in
 * connections_, from which EnumConnections takes its snapshot. Advise wraps the sink's IDispatch
 * in a ComEventSink, registers that with the server and stores the cookie it gets back. Unadvise
 * uses the cookie to remove the link in the server first and the mirrored entry second. Reference
 * counting is passed on to the owning control.
 */
#include "com/event_connection_point.h"

#include <algorithm>
#include <memory>
#include <new>

#include "com/com_control.h"
#include "com/event_sink.h"
#include "com/snapshot_enumerator.h"
#include "control/control_identifiers.h"

namespace kolvane::com {

namespace {

const GUID DiidEvents = ToGuid(IidDKolvaneEvents);

}  // namespace

EventConnectionPoint::~EventConnectionPoint() {
  for (const CONNECTDATA& connection : connections_) connection.pUnk->Release();
}

STDMETHODIMP EventConnectionPoint::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// An outstanding pointer to this object counts as a reference to the control, which therefore
// outlives it.
STDMETHODIMP_(ULONG) EventConnectionPoint::AddRef() { return owner_.AddRef(); }
STDMETHODIMP_(ULONG) EventConnectionPoint::Release() { return owner_.Release(); }

STDMETHODIMP EventConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = DiidEvents;
  return S_OK;
}

STDMETHODIMP EventConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  *container = static_cast<IConnectionPointContainer*>(&owner_);
  owner_.AddRef();
  return S_OK;
}

STDMETHODIMP EventConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (sink == nullptr || cookie == nullptr) return E_POINTER;
  *cookie = 0;
  IDispatch* dispatch = nullptr;
  // A sink answers the event interface itself or at least IDispatch.
  if (FAILED(sink->QueryInterface(DiidEvents, reinterpret_cast<void**>(&dispatch))) &&
      FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
    return CONNECT_E_CANNOTCONNECT;
  std::shared_ptr<Dispatch> adapter;
  try {
    connections_.reserve(connections_.size() + 1);  // so that adding it below cannot fail
    // The adapter adds a reference of its own, so the one from QueryInterface stays with this
    // function: each failure path from here on releases it, and success moves it into
    // connections_.
    adapter = std::make_shared<ComEventSink>(dispatch);
  } catch (const std::bad_alloc&) {
    dispatch->Release();
    return E_OUTOFMEMORY;
  }
  ConnectionPoint* point = owner_.server().FindConnectionPoint(IidDKolvaneEvents);
  uint32_t connection = 0;
  const Scode result = point->Advise(std::move(adapter), &connection);
  if (Failed(result)) {
    dispatch->Release();
    return static_cast<HRESULT>(result);
  }
  connections_.push_back(CONNECTDATA{dispatch, connection});  // keeps the query's reference
  *cookie = connection;
  return S_OK;
}

STDMETHODIMP EventConnectionPoint::Unadvise(DWORD cookie) {
  ConnectionPoint* point = owner_.server().FindConnectionPoint(IidDKolvaneEvents);
  // The server decides whether the cookie is valid; when it refuses, the list stays untouched.
  if (Failed(point->Unadvise(cookie))) return CONNECT_E_NOCONNECTION;
  const auto found = std::find_if(connections_.begin(), connections_.end(),
                                  [cookie](const CONNECTDATA& c) { return c.dwCookie == cookie; });
  if (found != connections_.end()) {
    IUnknown* sink = found->pUnk;
    // Erased before the release, so that a nested call from the sink finds the entry already gone.
    // The pointer is copied out first because erasing invalidates found.
    connections_.erase(found);
    sink->Release();  // last: releasing a sink may run its code, which may call back here
  }
  return S_OK;
}

STDMETHODIMP EventConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections == nullptr) return E_POINTER;
  *connections = ConnectionEnumerator::Create(connections_);
  return *connections != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace kolvane::com
