// The user-interface services the control asks of its host. The control has no windows of
// its own: a host installs a hook for what it wants to show (a dialog, a line on a terminal).
// Hooks are process-wide and are called on the thread of the control that needs them.
#pragma once

#include <functional>

#include "kolvane/types.h"

namespace kolvane {

// What the About box shows. The hook returns when the user has closed it.
struct AboutBoxContent {
  Text title;   // "About Kolvane Control"
  Text text;    // "Kolvane Control, Version 3.3"
  Text button;  // "Close"
};
using AboutBoxHook = std::function<void(const AboutBoxContent&)>;

// Installs the hook (an empty one removes it) and returns the one it replaces. Without a
// hook, AboutBox shows nothing and returns at once.
AboutBoxHook SetAboutBoxHook(AboutBoxHook hook);

}  // namespace kolvane
