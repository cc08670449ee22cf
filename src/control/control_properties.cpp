// The five persistent properties: text held as the program's text (UTF-8), booleans as
// the host's non-zero-is-true, and the change handlers that keep BasePath and
// CompressionLevel within their rules.
#include <string>

#include "archive/method_support.h"
#include "control/control_defaults.h"
#include "control/control_errors.h"
#include "kolvane/KolvaneCtrl.h"
#include "platform/base_path.h"
#include "platform/platform.h"

namespace kolvane {

void CKolvaneCtrl::ResetProperties() {
  platform::WipeSecret(m_password);
  m_passwordUnavailable = false;
  m_processSubfolders = DefaultProcessSubfolders;
  m_preservePaths = DefaultPreservePaths;
  m_basePath.clear();
  m_compressionLevel = DefaultCompressionLevel;
  m_storeLinks = false;
  m_unsafeLinks = false;
  m_threads = 1;
  m_growInPlace = false;
  m_compressionMethod = DefaultCompressionMethod;
  m_encryptionMethod = EncryptionTraditional;
}

Text CKolvaneCtrl::GetPassword() const { return platform::AnsiToText(m_password); }
void CKolvaneCtrl::SetPassword(const Text& value) {
  // The key is made from text up to a NUL: a password holding one would be cut short, so it
  // is refused and the password stays as it was.
  if (value.find(u'\0') != Text::npos) ThrowError(ErrorInvalidPropertyValue, TextPasswordWithNul);
  platform::WipeSecret(m_password);  // the old value does not linger in freed memory
  m_password = platform::TextToAnsi(value);
  m_passwordUnavailable = false;
}

bool CKolvaneCtrl::GetProcessSubfolders() const { return m_processSubfolders; }
void CKolvaneCtrl::SetProcessSubfolders(bool value) { m_processSubfolders = value; }

bool CKolvaneCtrl::GetPreservePaths() const { return m_preservePaths; }
void CKolvaneCtrl::SetPreservePaths(bool value) { m_preservePaths = value; }

Text CKolvaneCtrl::GetBasePath() const { return platform::AnsiToText(m_basePath); }
void CKolvaneCtrl::SetBasePath(const Text& value) {
  m_basePath = platform::TextToAnsi(value);
  OnBasePathChanged();
}

int32_t CKolvaneCtrl::GetCompressionLevel() const { return m_compressionLevel; }
void CKolvaneCtrl::SetCompressionLevel(int32_t value) {
  m_compressionLevel = value;
  OnCompressionLevelChanged();
}

bool CKolvaneCtrl::GetStoreLinks() const { return m_storeLinks; }
void CKolvaneCtrl::SetStoreLinks(bool value) { m_storeLinks = value; }

bool CKolvaneCtrl::GetUnsafeLinks() const { return m_unsafeLinks; }
void CKolvaneCtrl::SetUnsafeLinks(bool value) { m_unsafeLinks = value; }

int32_t CKolvaneCtrl::GetThreads() const { return m_threads; }
void CKolvaneCtrl::SetThreads(int32_t value) {
  m_threads = value < 1 ? 1 : value > MaxThreads ? MaxThreads : value;
}

bool CKolvaneCtrl::GetGrowInPlace() const { return m_growInPlace; }
void CKolvaneCtrl::SetGrowInPlace(bool value) { m_growInPlace = value; }

int32_t CKolvaneCtrl::GetCompressionMethod() const { return m_compressionMethod; }
void CKolvaneCtrl::SetCompressionMethod(int32_t value) {
  bool offered = false;
  for (uint32_t method : WritableMethods) offered = offered || value == static_cast<int32_t>(method);
  if (!offered)
    ThrowError(ErrorInvalidPropertyValue,
               ("compression method " + std::to_string(value) + " is not one that is written")
                   .c_str());
  const std::string refusal = WriteMethodRefusal(static_cast<uint32_t>(value));
  if (!refusal.empty()) ThrowError(ErrorInvalidPropertyValue, refusal.c_str());
  m_compressionMethod = value;
}

int32_t CKolvaneCtrl::GetEncryptionMethod() const { return m_encryptionMethod; }
void CKolvaneCtrl::SetEncryptionMethod(int32_t value) {
  if (value < EncryptionTraditional || value > EncryptionAes256)
    ThrowError(ErrorInvalidPropertyValue,
               "the encryption method must be 0 (traditional), 1, 2 or 3 (AES-128, -192, -256)");
  m_encryptionMethod = value;
}

void CKolvaneCtrl::OnBasePathChanged() {
  m_basePath = platform::NormaliseBasePath(m_basePath);
  SetModified(true);
}

void CKolvaneCtrl::OnCompressionLevelChanged() {
  if (m_compressionLevel < MinCompressionLevel) m_compressionLevel = MinCompressionLevel;
  if (m_compressionLevel > MaxCompressionLevel) m_compressionLevel = MaxCompressionLevel;
  SetModified(true);
}

}  // namespace kolvane
