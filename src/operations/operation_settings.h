// The control's properties as the operations read them, and what adding keeps from one call
// to the next. The control owns one; its property methods and persistence change it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kolvane/KolvaneCtrl.h"

namespace kolvane {

class CompressAhead;
struct AddBatch;
namespace codec {
class WorkerPool;
}

struct OperationSettings {
  // Properties, as byte strings in the system code page.
  std::string password;
  // A loaded state held a sealed password this user cannot open: writing entries fails
  // until Password is set again.
  bool passwordUnavailable = false;
  bool processSubfolders = true;
  bool preservePaths = true;
  std::string basePath;
  int32_t compressionLevel = 6;
  bool storeLinks = false;
  bool unsafeLinks = false;
  int32_t threads = 1;
  bool growInPlace = false;
  int32_t compressionMethod = 8;
  int32_t encryptionMethod = 0;  // 0 traditional, 1-3 the AES key strength
  AddHostRules addHostRules;

  std::shared_ptr<codec::WorkerPool> workers;  // `threads` of them, made when first needed
  CompressAhead* compressAhead = nullptr;      // the running top-level AddFile's, if any
  AddBatch* addBatch = nullptr;                // the running top-level add's, if any
};

}  // namespace kolvane
