// The control's persistent state.
#include "control/control_access.h"
#include "control/control_defaults.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

constexpr int32_t PersistedVersion = 0x10000;  // 1.0: major in the high 16 bits

void ExchangeAnsiText(PropertyExchange& exchange, std::string_view name, std::string* value) {
  Text text = platform::AnsiToText(*value);
  exchange.String(name, &text, Text());
  if (exchange.mode() != PropertyExchange::Mode::Save) *value = platform::TextToAnsi(text);
}

}  // namespace

void ControlAccess::ExchangeProperties(CKolvaneCtrl& control, ControlExtent& extent,
                                       PropertyExchange& exchange) {
  exchange.Version("_Version", PersistedVersion);  // other versions load all the same
  const ControlExtent initial;
  exchange.Long("_ExtentX", &extent.width, initial.width);
  exchange.Long("_ExtentY", &extent.height, initial.height);

  ExchangeAnsiText(exchange, "BasePath", &control.m_basePath);
  // A design-time document is no place for a secret: the password is never written. A
  // state that holds one (written elsewhere) still gives it to the control.
  if (exchange.mode() != PropertyExchange::Mode::Save)
    ExchangeAnsiText(exchange, "Password", &control.m_password);
  exchange.Boolean("PreservePaths", &control.m_preservePaths, DefaultPreservePaths);
  exchange.Boolean("ProcessSubfolders", &control.m_processSubfolders, DefaultProcessSubfolders);
  exchange.Long("CompressionLevel", &control.m_compressionLevel, DefaultCompressionLevel);
}

}  // namespace kolvane
