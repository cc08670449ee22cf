// The fixed identifiers and registration values of the control class, its interfaces and
// its type library. The same values appear in src/resources/kolvane.idl; the members' DISPIDs
// (the last one EncryptionMethod, 32) are in include/kolvane/KolvaneCtrl.h.
#pragma once

#include <cstdint>

#include "kolvane/dispatch.h"

namespace kolvane {

// {479B56F2-E5EB-419A-800C-0DD2B41D1120}
inline constexpr Guid LibidKolvane = {0x479B56F2, 0xE5EB, 0x419A,
                                      {0x80, 0x0C, 0x0D, 0xD2, 0xB4, 0x1D, 0x11, 0x20}};
// {EC5494F4-267F-4F15-88AE-0D6C0FE775EC}
inline constexpr Guid IidDKolvane = {0xEC5494F4, 0x267F, 0x4F15,
                                     {0x88, 0xAE, 0x0D, 0x6C, 0x0F, 0xE7, 0x75, 0xEC}};
// {A6146A56-0EB6-4DF1-90DC-9DACFB130702}
inline constexpr Guid IidDKolvaneEvents = {0xA6146A56, 0x0EB6, 0x4DF1,
                                           {0x90, 0xDC, 0x9D, 0xAC, 0xFB, 0x13, 0x07, 0x02}};
// {643ED536-2C08-49FB-8B04-511FE9FF87AB}
inline constexpr Guid ClsidKolvane = {0x643ED536, 0x2C08, 0x49FB,
                                      {0x8B, 0x04, 0x51, 0x1F, 0xE9, 0xFF, 0x87, 0xAB}};

inline constexpr const char* KolvaneProgId = "KOLVANE.KolvaneCtrl.1";
inline constexpr const char* KolvaneTypeName = "Kolvane Control";  // string resource 1
inline constexpr const char* KolvaneThreadingModel = "Apartment";
// Recompose on resize, cannot link inside, inside-out, activate when visible, invisible at
// run time, set client site first.
inline constexpr int32_t KolvaneMiscStatus = 0x20591;  // 132497
inline constexpr int32_t KolvaneToolboxBitmapId = 1;
inline constexpr const char* KolvaneTypeLibVersion = "1.0";
inline constexpr const char* KolvaneTypeLibHelpString = "Kolvane ActiveX Control module";

}  // namespace kolvane
