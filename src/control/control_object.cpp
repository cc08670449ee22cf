// Construction, reset and destruction of the control, and the one way its methods raise.
#include "control/control_defaults.h"
#include <memory>

#include "kolvane/KolvaneCtrl.h"
#include "operations/progress.h"
#include "operations/session.h"
#include "platform/component_name.h"
#include "platform/platform.h"

namespace kolvane {

CKolvaneCtrl::CKolvaneCtrl()
    : m_progress(std::make_unique<Progress>()), m_session(std::make_unique<Session>()) {
  ResetProperties();
}

// An archive being created is finished with its central directory and comment; an archive
// open for reading is released. Close never raises.
CKolvaneCtrl::~CKolvaneCtrl() {
  Close();
  platform::WipeSecret(m_password);
}

void CKolvaneCtrl::OnResetState() {
  ResetProperties();
  Close();
  m_progress->Reset();
}

void CKolvaneCtrl::ThrowError(Scode code, const char* description) const {
  throw AutomationError(code, platform::AnsiToText(description),
                        platform::AnsiToText(platform::ComponentName()));
}

}  // namespace kolvane
