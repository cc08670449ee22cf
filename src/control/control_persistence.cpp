// The control's persistent state.
#include "control/control_access.h"
#include "control/control_defaults.h"
#include "operations/operation_settings.h"
#include "platform/platform.h"

namespace kolvane {

namespace {

constexpr int32_t PersistedVersion = 0x10000;  // 1.0: major in the high 16 bits

void ExchangeAnsiText(PropertyExchange& exchange, std::string_view name, std::string* value) {
  Text text = platform::AnsiToText(*value);
  exchange.String(name, &text, Text());
  if (exchange.mode() != PropertyExchange::Mode::Save) *value = platform::TextToAnsi(text);
}

Text Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  Text text;
  for (unsigned char byte : bytes) {
    text.push_back(static_cast<char16_t>(digits[byte >> 4]));
    text.push_back(static_cast<char16_t>(digits[byte & 15]));
  }
  return text;
}

bool FromHex(const Text& text, std::string* bytes) {
  auto value = [](char16_t c) {
    return c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
  };
  if (text.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = value(text[i]), low = value(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

// The password travels only sealed for the user ("ProtectedPassword", hex): a document saved
// by one user and opened by another, or on another machine, holds one that cannot be opened,
// and the control then refuses to write entries rather than write them unencrypted. Where
// nothing can seal it (POSIX) it is not saved. A plain "Password" written elsewhere still loads.
void ExchangePassword(PropertyExchange& exchange, std::string& currentPassword, bool& unavailable) {
  if (exchange.mode() == PropertyExchange::Mode::Save) {
    std::string sealed;
    if (!currentPassword.empty() && platform::ProtectForUser(currentPassword, &sealed)) {
      Text text = Hex(sealed);
      exchange.String("ProtectedPassword", &text, Text());
    }
    return;
  }
  ExchangeAnsiText(exchange, "Password", &currentPassword);
  unavailable = false;
  Text text;
  exchange.String("ProtectedPassword", &text, Text());
  if (text.empty()) return;
  std::string sealed, password;
  if (FromHex(text, &sealed) && platform::UnprotectForUser(sealed, &password)) {
    platform::WipeSecret(currentPassword);
    currentPassword = password;
  } else {
    platform::WipeSecret(currentPassword);
    unavailable = true;
  }
  platform::WipeSecret(password);
}

}  // namespace

void ControlAccess::ExchangeProperties(CKolvaneCtrl& control, ControlExtent& extent,
                                       PropertyExchange& exchange) {
  exchange.Version("_Version", PersistedVersion);  // other versions load all the same
  const ControlExtent initial;
  exchange.Long("_ExtentX", &extent.width, initial.width);
  exchange.Long("_ExtentY", &extent.height, initial.height);

  ExchangeAnsiText(exchange, "BasePath", &control.m_settings->basePath);
  ExchangePassword(exchange, control.m_settings->password, control.m_settings->passwordUnavailable);
  exchange.Boolean("PreservePaths", &control.m_settings->preservePaths, DefaultPreservePaths);
  exchange.Boolean("ProcessSubfolders", &control.m_settings->processSubfolders, DefaultProcessSubfolders);
  exchange.Long("CompressionLevel", &control.m_settings->compressionLevel, DefaultCompressionLevel);
}

}  // namespace kolvane
