// The connection point of _DKolvaneEvents: it lives inside its control and shares its count,
// connects a host's sinks to the control's events and keeps the list of those connections
// that EnumConnections hands out.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <vector>

namespace kolvane::com {

class ComControl;

class EventConnectionPoint : public IConnectionPoint {
 public:
  explicit EventConnectionPoint(ComControl& owner) : owner_(owner) {}
  ~EventConnectionPoint();
  EventConnectionPoint(const EventConnectionPoint&) = delete;
  EventConnectionPoint& operator=(const EventConnectionPoint&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

 private:
  ComControl& owner_;
  // Each connected sink (the interface the events are called on, referenced) and its cookie.
  std::vector<CONNECTDATA> connections_;
};

}  // namespace kolvane::com
