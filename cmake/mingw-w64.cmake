# Cross-builds tarnix for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix):
#
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake -DTARNIX_GTEST_FROM_SOURCE=ON
#
# The programs are linked statically (libgcc, libstdc++, winpthread), so tarnix.exe needs
# no DLL from the mingw package. Where wine is installed, CTest runs the Windows
# programs under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_tarnix_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_tarnix_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tarnix_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_tarnix_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_tarnix_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# The 64-bit loader itself: the /usr/bin/wine wrapper looks for a 32-bit wine first.
find_program(TARNIX_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TARNIX_WINE64 NAMES wine64 wine)
if(TARNIX_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNIX_WINE64})
endif()
