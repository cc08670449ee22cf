// The connection point of IPropertyNotifySink: a container's sinks that are asked before a
// persistent property changes (OnRequestEdit, which may refuse it) and told after it changed
// (OnChanged), so that a property browser or a form's dirty flag follows the control. It lives
// inside its control and shares its count.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <vector>

namespace kolvane::com {

class PropertyNotifyPoint : public IConnectionPoint {
 public:
  explicit PropertyNotifyPoint(IConnectionPointContainer& owner) : owner_(owner) {}
  ~PropertyNotifyPoint();
  PropertyNotifyPoint(const PropertyNotifyPoint&) = delete;
  PropertyNotifyPoint& operator=(const PropertyNotifyPoint&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

  // False when a sink refuses the change of `id` (OnRequestEdit gave S_FALSE).
  bool RequestEdit(DISPID id);
  void Changed(DISPID id);

 private:
  // The sinks as they stand, each referenced, so that a sink that disconnects itself or
  // another while it is called does not pull the list from under the call.
  std::vector<IPropertyNotifySink*> Sinks() const;

  IConnectionPointContainer& owner_;
  std::vector<CONNECTDATA> connections_;  // pUnk is the sink's IPropertyNotifySink
  DWORD nextCookie_ = 1;
};

}  // namespace kolvane::com
