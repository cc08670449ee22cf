// AboutBox (DISPID -552): shows the component's name and version through the host's hook.
#include <utility>

#include "kolvane/KolvaneCtrl.h"
#include "kolvane/ui_hooks.h"

namespace kolvane {

namespace {

AboutBoxHook& InstalledAboutBoxHook() {
  static AboutBoxHook hook;
  return hook;
}

}  // namespace

AboutBoxHook SetAboutBoxHook(AboutBoxHook hook) {
  return std::exchange(InstalledAboutBoxHook(), std::move(hook));
}

void CKolvaneCtrl::AboutBox() {
  // A copy, so that a hook that replaces itself while it runs stays alive until it returns.
  AboutBoxHook hook = InstalledAboutBoxHook();
  if (!hook) return;
  hook(AboutBoxContent{u"About Kolvane Control", u"Kolvane Control, Version 3.3", u"Close"});
}

}  // namespace kolvane
