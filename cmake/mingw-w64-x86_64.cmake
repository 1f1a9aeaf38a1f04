# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, which gives std::thread and std::mutex), run under Wine.
#   cmake -S . -B build-win -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUENDREL_BUILD_UI=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUENDREL_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${QUENDREL_MINGW_TRIPLE}-gcc-posix ${QUENDREL_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QUENDREL_MINGW_TRIPLE}-g++-posix ${QUENDREL_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QUENDREL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUENDREL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained programs: no libstdc++, libgcc or winpthread DLLs to ship
# beside them, or to point Wine at.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test discovery and the tests themselves run the .exe files through Wine.
# The wine64 loader is called directly: Debian's wrapper script only adds a
# note about the missing 32-bit Wine.
find_program(QUENDREL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(QUENDREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUENDREL_WINE})
endif()
