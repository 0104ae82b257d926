# Installation layout and binary packages (DEB and TGZ) for tarnix.
# Include from the top-level CMakeLists.txt after the tarnix target is defined.
#
#   cmake --install <build> --prefix <dir>    bin/tarnix, share/man/man1/tarnix.1, docs
#   cd <build> && cpack -G DEB                tarnix_<version>_<arch>.deb
#   cd <build> && cpack -G TGZ                tarnix-<version>-Linux.tar.gz
#
# Both generators work offline.

include(GNUInstallDirs)

set(_tarnix_root "${CMAKE_CURRENT_LIST_DIR}/..")

install(TARGETS tarnix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${_tarnix_root}/docs/tarnix.1" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${_tarnix_root}/docs/language.md" DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY "${_tarnix_root}/examples/" DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        FILES_MATCHING PATTERN "*.tnx")
install(FILES "${_tarnix_root}/editors/tarnix.tmLanguage.json"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnix)

set(TARNIX_PACKAGE_CONTACT "tarnix maintainers <maintainers@tarnix.invalid>"
    CACHE STRING "Maintainer named in the binary packages")

set(CPACK_PACKAGE_NAME tarnix)
set(CPACK_PACKAGE_VENDOR "tarnix maintainers")
set(CPACK_PACKAGE_CONTACT "${TARNIX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "tarnix runs scripts written in a small line-oriented language with integer, \
floating and text variables, one arithmetic operation per line, guarded commands, \
forward jumps and counted loops. The package holds the interpreter, its manual \
page, the language guide and example scripts.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tarnix)
set(CPACK_GENERATOR "TGZ;DEB")
if(WIN32)
    # The Windows build (cmake/mingw-w64.cmake) ships as tarnix-<version>-win64.zip.
    set(CPACK_GENERATOR ZIP)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps works offline; it needs the file utility as well.
find_program(TARNIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(TARNIX_FILE_UTILITY file)
mark_as_advanced(TARNIX_DPKG_SHLIBDEPS TARNIX_FILE_UTILITY)
if(TARNIX_DPKG_SHLIBDEPS AND TARNIX_FILE_UTILITY)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/" "/node_modules/" "/out/")

include(CPack)
