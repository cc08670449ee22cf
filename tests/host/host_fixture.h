// A host process with its own registry store in a private folder and the component module
// registered in it, creating controls by ProgID only.
#pragma once

#include <gtest/gtest.h>

#include "kolvane/automation.h"
#include "support/script_host.h"
#include "support/test_files.h"

namespace kolvane {

inline const std::string ModulePath = KOLVANE_BINARY_DIR "/kolvane.so";
inline constexpr const char* ProgId = "KOLVANE.KolvaneCtrl.1";

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRegistryLocation(folder.File("registry"));
    ASSERT_EQ(RegisterServer(ModulePath), SOk);
  }

  testing::ScriptObject NewControl() {
    std::shared_ptr<Dispatch> object;
    EXPECT_EQ(CreateObject(ProgId, &object), SOk);
    EXPECT_NE(object, nullptr);
    return testing::ScriptObject(object);
  }

  testing::TempDir folder;
};

}  // namespace kolvane
