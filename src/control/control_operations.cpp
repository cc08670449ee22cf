// The control's operations, each handed with the control's session, progress, events and
// settings to the code in src/operations/ that does it.
#include "kolvane/KolvaneCtrl.h"
#include "operations/add_operations.h"
#include "operations/extract_operations.h"
#include "operations/make_sfx.h"
#include "operations/operation.h"
#include "operations/remove_operations.h"
#include "platform/platform.h"

namespace kolvane {

Operation CKolvaneCtrl::Context() {
  return Operation{*m_session, *m_progress, *m_events, *m_settings};
}

int32_t CKolvaneCtrl::AddFile(const Text& filename, const Text& comment) {
  // The files of one call go into the archive in one rewrite.
  AddOperations::BatchScope batch(Context());
  const int32_t result = AddOperations::AddArgument(Context(), platform::TextToAnsi(filename),
                                                    platform::TextToAnsi(comment));
  batch.Finish();
  return result;
}

int32_t CKolvaneCtrl::AddFileFromMemory(const Text& filename, int32_t fileSize, Date fileDate,
                                        int32_t fileAttrib, const Text& comment) {
  (void)fileSize;  // the entry holds what GetData delivers, whatever the host announced
  return AddOperations::AddFromMemory(Context(), platform::TextToAnsi(filename), fileDate,
                                      fileAttrib, platform::TextToAnsi(comment));
}

int32_t CKolvaneCtrl::RemoveFile(const Text& filename) {
  AddOperations::Settle(Context(), true);
  return RemoveOperations::RemoveFile(Context(), filename);
}

int32_t CKolvaneCtrl::TestFile(const Text& filename) {
  AddOperations::Settle(Context(), false);
  return ExtractOperations::TestFile(Context(), filename);
}

int32_t CKolvaneCtrl::ExtractToMemory(const Text& name) {
  AddOperations::Settle(Context(), false);
  return ExtractOperations::ExtractToMemory(Context(), name);
}

int32_t CKolvaneCtrl::ExtractFile(const Text& filename) {
  AddOperations::Settle(Context(), false);
  return ExtractOperations::ExtractFile(Context(), filename);
}

int32_t CKolvaneCtrl::MakeSFX(const Text& exefile, const Text& zipfile) {
  AddOperations::Settle(Context(), false);
  return MakeSelfExtractor(platform::TextToAnsi(exefile), platform::TextToAnsi(zipfile));
}

}  // namespace kolvane
