# Cross-build for 32-bit Windows (what 32-bit script hosts and macros load).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(KOLVANE_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
