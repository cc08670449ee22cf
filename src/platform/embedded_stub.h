// The self-extractor stub program carried inside the component, exactly as the build made it.
// MakeSFX writes these bytes in front of an archive.
#pragma once

#include <cstdint>
#include <span>

namespace kolvane::platform {

// Empty when the component was built without a stub.
std::span<const uint8_t> EmbeddedStubBytes();

}  // namespace kolvane::platform
