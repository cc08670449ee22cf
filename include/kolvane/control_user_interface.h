// The user-interface hooks for a host that made the control through CreateObject. The module
// that carries the control has its own process-wide hooks, apart from those of a program that
// links the control in; this interface of the control object installs them inside the module.
#pragma once

#include "kolvane/dispatch.h"
#include "kolvane/ui_hooks.h"

namespace kolvane {

class ControlUserInterface {
 public:
  static constexpr Guid Iid = {0x9B653CDD, 0x64E6, 0x4491,
                               {0x9F, 0xD4, 0xF7, 0xD4, 0x1F, 0x26, 0x50, 0xED}};
  virtual ~ControlUserInterface() = default;
  // As kolvane::SetAboutBoxHook, for every control of the module.
  virtual AboutBoxHook SetAboutBoxHook(AboutBoxHook hook) = 0;
};

}  // namespace kolvane
