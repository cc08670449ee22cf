// Construction, reset and destruction of the control, its event connections, and the one way
// its methods raise.
#include <memory>

#include "control/control_defaults.h"
#include "control/event_hub.h"
#include "kolvane/KolvaneCtrl.h"
#include "operations/operation.h"
#include "operations/operation_settings.h"
#include "operations/progress.h"
#include "operations/session.h"
#include "platform/component_name.h"
#include "platform/platform.h"

namespace kolvane {

CKolvaneCtrl::CKolvaneCtrl()
    : m_settings(std::make_unique<OperationSettings>()),
      m_progress(std::make_unique<Progress>()),
      m_session(std::make_unique<Session>()),
      m_events(std::make_unique<EventHub>(*m_progress)) {
  ResetProperties();
}

// An archive being created is finished with its central directory and comment; an archive
// open for reading is released. Close never raises.
CKolvaneCtrl::~CKolvaneCtrl() {
  Close();
  platform::WipeSecret(m_settings->password);
}

void CKolvaneCtrl::OnResetState() {
  ResetProperties();
  Close();
  m_progress->Reset();
}

uint32_t CKolvaneCtrl::Advise(std::shared_ptr<KolvaneEvents> handler) {
  return m_events->Connect(std::move(handler));
}

bool CKolvaneCtrl::Unadvise(uint32_t cookie) { return m_events->Disconnect(cookie); }

void CKolvaneCtrl::ThrowError(Scode code, const char* description) const {
  RaiseError(code, description);
}

}  // namespace kolvane
