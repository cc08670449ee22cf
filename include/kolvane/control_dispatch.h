// The control's dispatch interface _DKolvane: every member with its DISPID, name, typed
// parameters and the typed call it makes into CKolvaneCtrl; and the description of the event
// interface _DKolvaneEvents. The descriptions are the run-time type information.
#pragma once

#include <span>

#include "kolvane/KolvaneCtrl.h"
#include "kolvane/dispatch.h"

namespace kolvane {

const InterfaceDescription& KolvaneDispatchInterface();
const InterfaceDescription& KolvaneEventInterface();

// Invoke of _DKolvane on `control`, with the dispatch errors of Dispatch::Invoke; what a
// member raises comes back as DispException with `exception` filled.
Scode InvokeKolvane(CKolvaneCtrl& control, DispId id, uint16_t kind, std::span<Variant> arguments,
                    Variant* result, ExceptionInfo* exception, uint32_t* argumentError);

}  // namespace kolvane
