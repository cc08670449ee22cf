# What the cross-builds for Windows share (Debian's mingw-w64, the posix thread model, which
# the C++ runtime's std::mutex needs). A toolchain file per architecture sets
# KOLVANE_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR, then includes this one. Test programs run
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${KOLVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOLVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KOLVANE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KOLVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program and the module carry their own C++ runtime, libgcc, winpthread and zlib, so
# that they need only the DLLs that Windows itself ships.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# zlib's static library, not its import library.
set(ZLIB_LIBRARY /usr/${KOLVANE_MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "")
