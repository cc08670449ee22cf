// The About box of a control made by this module: dialog 1 of the module, shown modally.
#pragma once

namespace kolvane::com {

// Installs the About box hook of the control once for the module.
void InstallAboutDialog();

}  // namespace kolvane::com
