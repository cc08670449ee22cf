// The connection point of _DKolvaneEvents: it lives inside its control and shares its count,
// connects a host's sinks to the control's events and keeps the list of those connections
// that EnumConnections hands out.
#pragma once

#include "com/sink_connection_point.h"

namespace kolvane::com {

class ComControl;

// Each connected sink is the interface the events are called on; its cookie is the one the
// control's own connection point gave it.
class EventConnectionPoint : public SinkConnectionPoint {
 public:
  explicit EventConnectionPoint(ComControl& owner);

  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;

 private:
  ComControl& owner_;
};

}  // namespace kolvane::com
