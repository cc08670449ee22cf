// The five persistent properties: text held as the program's text (UTF-8), booleans as
// the host's non-zero-is-true, and the change handlers that keep BasePath and
// CompressionLevel within their rules.
#include <string>

#include "archive/method_support.h"
#include "control/control_defaults.h"
#include "control/control_errors.h"
#include "kolvane/KolvaneCtrl.h"
#include "operations/operation_settings.h"
#include "platform/base_path.h"
#include "platform/platform.h"

namespace kolvane {

void CKolvaneCtrl::ResetProperties() {
  platform::WipeSecret(m_settings->password);
  m_settings->passwordUnavailable = false;
  m_settings->processSubfolders = DefaultProcessSubfolders;
  m_settings->preservePaths = DefaultPreservePaths;
  m_settings->basePath.clear();
  m_settings->compressionLevel = DefaultCompressionLevel;
  m_settings->storeLinks = false;
  m_settings->unsafeLinks = false;
  m_settings->threads = 1;
  m_settings->growInPlace = false;
  m_settings->compressionMethod = DefaultCompressionMethod;
  m_settings->encryptionMethod = EncryptionTraditional;
}

Text CKolvaneCtrl::GetPassword() const { return platform::AnsiToText(m_settings->password); }
void CKolvaneCtrl::SetPassword(const Text& value) {
  // The key is made from text up to a NUL: a password holding one would be cut short, so it
  // is refused and the password stays as it was.
  if (value.find(u'\0') != Text::npos) ThrowError(ErrorInvalidPropertyValue, TextPasswordWithNul);
  platform::WipeSecret(m_settings->password);  // the old value does not linger in freed memory
  m_settings->password = platform::TextToAnsi(value);
  m_settings->passwordUnavailable = false;
  // The password is kept with the other persistent properties (protected for the user), so a
  // designer that changes only the password must be told to save it.
  SetModified(true);
}

bool CKolvaneCtrl::GetProcessSubfolders() const { return m_settings->processSubfolders; }
void CKolvaneCtrl::SetProcessSubfolders(bool value) { m_settings->processSubfolders = value; }

bool CKolvaneCtrl::GetPreservePaths() const { return m_settings->preservePaths; }
void CKolvaneCtrl::SetPreservePaths(bool value) { m_settings->preservePaths = value; }

Text CKolvaneCtrl::GetBasePath() const { return platform::AnsiToText(m_settings->basePath); }
void CKolvaneCtrl::SetBasePath(const Text& value) {
  m_settings->basePath = platform::TextToAnsi(value);
  OnBasePathChanged();
}

int32_t CKolvaneCtrl::GetCompressionLevel() const { return m_settings->compressionLevel; }
void CKolvaneCtrl::SetCompressionLevel(int32_t value) {
  m_settings->compressionLevel = value;
  OnCompressionLevelChanged();
}

bool CKolvaneCtrl::GetStoreLinks() const { return m_settings->storeLinks; }
void CKolvaneCtrl::SetStoreLinks(bool value) { m_settings->storeLinks = value; }

bool CKolvaneCtrl::GetUnsafeLinks() const { return m_settings->unsafeLinks; }
void CKolvaneCtrl::SetUnsafeLinks(bool value) { m_settings->unsafeLinks = value; }

int32_t CKolvaneCtrl::GetThreads() const { return m_settings->threads; }
void CKolvaneCtrl::SetThreads(int32_t value) {
  m_settings->threads = value < 1 ? 1 : value > MaxThreads ? MaxThreads : value;
}

bool CKolvaneCtrl::GetGrowInPlace() const { return m_settings->growInPlace; }
void CKolvaneCtrl::SetGrowInPlace(bool value) { m_settings->growInPlace = value; }

int32_t CKolvaneCtrl::GetCompressionMethod() const { return m_settings->compressionMethod; }
void CKolvaneCtrl::SetCompressionMethod(int32_t value) {
  bool offered = false;
  for (uint32_t method : WritableMethods) offered = offered || value == static_cast<int32_t>(method);
  if (!offered)
    ThrowError(ErrorInvalidPropertyValue,
               ("compression method " + std::to_string(value) + " is not one that is written")
                   .c_str());
  const std::string refusal = WriteMethodRefusal(static_cast<uint32_t>(value));
  if (!refusal.empty()) ThrowError(ErrorInvalidPropertyValue, refusal.c_str());
  m_settings->compressionMethod = value;
}

int32_t CKolvaneCtrl::GetEncryptionMethod() const { return m_settings->encryptionMethod; }
void CKolvaneCtrl::SetEncryptionMethod(int32_t value) {
  if (value < EncryptionTraditional || value > EncryptionAes256)
    ThrowError(ErrorInvalidPropertyValue,
               "the encryption method must be 0 (traditional), 1, 2 or 3 (AES-128, -192, -256)");
  m_settings->encryptionMethod = value;
}

void CKolvaneCtrl::OnBasePathChanged() {
  m_settings->basePath = platform::NormaliseBasePath(m_settings->basePath);
  SetModified(true);
}

void CKolvaneCtrl::OnCompressionLevelChanged() {
  int32_t& level = m_settings->compressionLevel;
  if (level < MinCompressionLevel) level = MinCompressionLevel;
  if (level > MaxCompressionLevel) level = MaxCompressionLevel;
  SetModified(true);
}

}  // namespace kolvane
