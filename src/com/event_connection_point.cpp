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

EventConnectionPoint::EventConnectionPoint(ComControl& owner)
    : SinkConnectionPoint(static_cast<IConnectionPointContainer&>(owner), DiidEvents),
      owner_(owner) {}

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
  if (Failed(point->Unadvise(cookie))) return CONNECT_E_NOCONNECTION;
  Disconnect(cookie);
  return S_OK;
}

}  // namespace kolvane::com
