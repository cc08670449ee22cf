// The module's version block.
#pragma once

namespace kolvane::resources {

inline constexpr int FileVersion[4] = {3, 3, 7, 0};  // also the product version
inline constexpr const char* FileVersionText = "3.3.7.0";
inline constexpr const char* FileDescription = "Kolvane ActiveX Control Module";
inline constexpr const char* ProductName = "Kolvane ActiveX Control Module";
inline constexpr const char* InternalName = "Kolvane";
inline constexpr const char* OriginalFilename = "Kolvane.OCX";
// Tells installers that the module registers itself.
inline constexpr const char* SelfRegisterEntry = "OLESelfRegister";

}  // namespace kolvane::resources
