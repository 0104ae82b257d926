# Hardening flags for Release builds, as Debian builds its packages: checked string and
# memory functions, stack protection, and a read-only relocation table bound at start.
# Include from the top-level CMakeLists.txt before the targets are defined.
#
# Only GCC and Clang on ELF targets take these flags: CMake finds no ELF format for PE
# (MinGW) or WebAssembly (Emscripten), which have no -z relro. A sanitizer build gets
# none of them.

if(TARNIX_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$"
   OR NOT CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    return()
endif()

set(_tarnix_release "$<CONFIG:Release>")

add_compile_options("$<${_tarnix_release}:-fstack-protector-strong>")
add_link_options("$<${_tarnix_release}:LINKER:-z,relro,-z,now>")

# Some compilers (Ubuntu's GCC) define _FORTIFY_SOURCE themselves when optimising, and
# a build may pass its own level in CXXFLAGS; defining it again would warn.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-O2 ${CMAKE_CXX_FLAGS}")
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles([[
#include <cstdio>
#if defined(_FORTIFY_SOURCE) || !defined(__GLIBC__)
#error fortify already set, or a C library without it
#endif
int main() { return 0; }
]] TARNIX_CAN_ADD_FORTIFY)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_QUIET)
if(TARNIX_CAN_ADD_FORTIFY)
    add_compile_definitions("$<${_tarnix_release}:_FORTIFY_SOURCE=2>")
endif()
