// What the control's connection points share: a point that lives inside its control and
// shares its count, keeps the sinks connected to one outgoing interface (each referenced,
// with its cookie) and hands them out through an enumerator. A point of its own says how a
// sink connects and disconnects.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <vector>

namespace kolvane::com {

class SinkConnectionPoint : public IConnectionPoint {
 public:
  SinkConnectionPoint(const SinkConnectionPoint&) = delete;
  SinkConnectionPoint& operator=(const SinkConnectionPoint&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
  STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

 protected:
  SinkConnectionPoint(IConnectionPointContainer& container, const IID& sinkInterface)
      : container_(container), sinkInterface_(sinkInterface) {}
  ~SinkConnectionPoint();  // releases the sinks still connected

  // Drops the connection of `cookie` and releases its sink; false when there is none.
  bool Disconnect(DWORD cookie);

  // pUnk is the sink's interface the point calls, referenced.
  std::vector<CONNECTDATA> connections_;

 private:
  IConnectionPointContainer& container_;
  const IID sinkInterface_;
};

}  // namespace kolvane::com
