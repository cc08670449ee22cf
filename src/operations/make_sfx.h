// MakeSFX: writes `programPath` as the self-extractor stub followed by the archive at
// `archivePath`. 0, or -1 when the archive is none or the program cannot be written.
#pragma once

#include <cstdint>
#include <string>

namespace kolvane {

int32_t MakeSelfExtractor(const std::string& programPath, const std::string& archivePath);

}  // namespace kolvane
