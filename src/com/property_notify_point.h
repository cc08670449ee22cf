// The connection point of IPropertyNotifySink: a container's sinks that are asked before a
// persistent property changes (OnRequestEdit, which may refuse it) and told after it changed
// (OnChanged), so that a property browser or a form's dirty flag follows the control. It lives
// inside its control and shares its count.
#pragma once

#include <vector>

#include "com/sink_connection_point.h"

namespace kolvane::com {

class PropertyNotifyPoint : public SinkConnectionPoint {
 public:
  explicit PropertyNotifyPoint(IConnectionPointContainer& owner)
      : SinkConnectionPoint(owner, IID_IPropertyNotifySink) {}

  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;

  // False when a sink refuses the change of `id` (OnRequestEdit gave S_FALSE).
  bool RequestEdit(DISPID id);
  void Changed(DISPID id);

 private:
  // The sinks as they stand, each referenced, so that a sink that disconnects itself or
  // another while it is called does not pull the list from under the call.
  std::vector<IPropertyNotifySink*> Sinks() const;

  DWORD nextCookie_ = 1;
};

}  // namespace kolvane::com
