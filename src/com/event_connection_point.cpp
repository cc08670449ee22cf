#include "com/event_connection_point.h"

#include <memory>
#include <new>

#include "com/com_control.h"
#include "com/event_sink.h"
#include "control/control_identifiers.h"

namespace kolvane::com {

namespace {

const GUID DiidEvents = ToGuid(IidDKolvaneEvents);

}  // namespace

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
    adapter = std::make_shared<ComEventSink>(dispatch);
  } catch (const std::bad_alloc&) {
    dispatch->Release();
    return E_OUTOFMEMORY;
  }
  dispatch->Release();  // the adapter holds its own reference
  ConnectionPoint* point = owner_.server().FindConnectionPoint(IidDKolvaneEvents);
  uint32_t connection = 0;
  const Scode result = point->Advise(std::move(adapter), &connection);
  if (Failed(result)) return static_cast<HRESULT>(result);
  *cookie = connection;
  return S_OK;
}

STDMETHODIMP EventConnectionPoint::Unadvise(DWORD cookie) {
  ConnectionPoint* point = owner_.server().FindConnectionPoint(IidDKolvaneEvents);
  return Failed(point->Unadvise(cookie)) ? CONNECT_E_NOCONNECTION : S_OK;
}

STDMETHODIMP EventConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections != nullptr) *connections = nullptr;
  return E_NOTIMPL;
}

}  // namespace kolvane::com
