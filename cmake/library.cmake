# The core as a library for programs that embed tarnix: the public headers under
# include/tarnix/, the static library libtarnix.a, a CMake package and a pkg-config file.
# Include from the top-level CMakeLists.txt after packaging.cmake (which sets the
# installation folders).
#
#   find_package(tarnix CONFIG REQUIRED)    target_link_libraries(app PRIVATE tarnix::core)
#   pkg-config --cflags --libs tarnix       -I<prefix>/include -L<libdir> -ltarnix
#
# docs/embedding.md shows both, and examples/embed/ is a program built either way.

include(CMakePackageConfigHelpers)

set(_tarnix_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/tarnix")
set(_tarnix_package "${CMAKE_CURRENT_BINARY_DIR}/package")

set_target_properties(tarnix_core PROPERTIES OUTPUT_NAME tarnix EXPORT_NAME core)
install(TARGETS tarnix_core EXPORT tarnix-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# A stripped installation (the packages) drops the compiler's version notes here too, as
# tarnix_install_program does for the programs.
if(CMAKE_OBJCOPY AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:tarnix_core>\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()")
endif()
install(EXPORT tarnix-targets NAMESPACE tarnix:: DESTINATION "${_tarnix_cmake_dir}")

file(WRITE "${_tarnix_package}/tarnix-config.cmake"
     "include(\"\${CMAKE_CURRENT_LIST_DIR}/tarnix-targets.cmake\")\n")
# Before 1.0 a new minor version may change the API.
write_basic_package_version_file("${_tarnix_package}/tarnix-config-version.cmake"
                                 COMPATIBILITY SameMinorVersion)
install(FILES "${_tarnix_package}/tarnix-config.cmake"
              "${_tarnix_package}/tarnix-config-version.cmake"
        DESTINATION "${_tarnix_cmake_dir}")

# The pkg-config file finds the prefix from where it lies, since the same installation
# rules serve `cmake --install --prefix` and the packages (made for /usr).
set(_tarnix_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH _tarnix_pc_to_prefix "/${_tarnix_pc_dir}" "/")
string(REGEX REPLACE "/$" "" _tarnix_pc_to_prefix "${_tarnix_pc_to_prefix}")
file(CONFIGURE OUTPUT "${_tarnix_package}/tarnix.pc" @ONLY CONTENT [[
prefix=${pcfiledir}/@_tarnix_pc_to_prefix@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@

Name: tarnix
Description: @PROJECT_DESCRIPTION@ (the headers need C++20)
Version: @PROJECT_VERSION@
Cflags: -I${includedir}
Libs: -L${libdir} -ltarnix
]])
install(FILES "${_tarnix_package}/tarnix.pc" DESTINATION "${_tarnix_pc_dir}")
