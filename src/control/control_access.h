// The automation glue's way into the control's members: the persistent properties are
// loaded exactly as stored, without the change handlers that a host's property set runs.
#pragma once

#include "automation/property_exchange.h"
#include "kolvane/KolvaneCtrl.h"

namespace kolvane {

// The size of the control in pixels: what the control base persists of its own.
struct ControlExtent {
  int32_t width = 32;
  int32_t height = 32;
};

struct ControlAccess {
  // Loads, saves or resets the persistent state, in this order: "_Version" (0x10000 is
  // written; any version loads), the extent ("_ExtentX", "_ExtentY"), then "BasePath",
  // "Password" (taken on load, never written), "PreservePaths", "ProcessSubfolders",
  // "CompressionLevel". Values are taken as stored, without the change handlers.
  static void ExchangeProperties(CKolvaneCtrl& control, ControlExtent& extent,
                                 PropertyExchange& exchange);
};

}  // namespace kolvane
