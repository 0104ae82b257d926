# Installation layout and binary packages (DEB and TGZ) for tarnix.
# Include from the top-level CMakeLists.txt after the tarnix target is defined.
#
#   cmake --install <build> --prefix <dir>    bin/tarnix, share/man/man1/tarnix.1.gz, docs,
#                                             the library (cmake/library.cmake)
#   cd <build> && cpack -G DEB                tarnix_<version>_<arch>.deb
#   cd <build> && cpack -G TGZ                tarnix-<version>-Linux.tar.gz
#
# Both generators work offline. The documentation folder holds what Debian asks of a
# package: the licence as a machine-readable copyright file and the changelog, which
# is cmake/changelog in Debian's format; each release adds an entry at its top.

# Debian and its derivatives keep libraries in a folder per architecture
# (lib/x86_64-linux-gnu), where a cross build's pkg-config looks too; GNUInstallDirs
# chooses it only for the prefix /usr, but the packages are made from any build.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version)
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
        "Object code libraries (lib)")
endif()
include(GNUInstallDirs)

set(_tarnix_root "${CMAKE_CURRENT_LIST_DIR}/..")
set(_tarnix_changelog "${_tarnix_root}/cmake/changelog")

# Both files are read here: an edit of either configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_tarnix_changelog}"
                                                            "${_tarnix_root}/LICENSE")
file(STRINGS "${_tarnix_changelog}" _tarnix_changelog_top LIMIT_COUNT 1)
if(NOT _tarnix_changelog_top MATCHES "^tarnix \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "cmake/changelog has no entry for version ${PROJECT_VERSION} at its "
                        "top: add one for this release")
endif()

# The copyright file in Debian's machine-readable format, around the text of LICENSE
# (which is the Expat licence, as Debian names MIT's).
file(READ "${_tarnix_root}/LICENSE" _tarnix_licence)
string(REGEX REPLACE "^MIT License\n\n" "" _tarnix_licence "${_tarnix_licence}")
string(REGEX REPLACE "\n+$" "" _tarnix_licence "${_tarnix_licence}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${_tarnix_licence}")
set(_tarnix_copyright_holders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^Copyright[^\n]*\n\n" "" _tarnix_licence "${_tarnix_licence}")
string(REPLACE "\n\n" "\n.\n" _tarnix_licence "${_tarnix_licence}")
string(REPLACE "\n" "\n " _tarnix_licence "${_tarnix_licence}")
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/package/copyright" @ONLY CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tarnix

Files: *
Copyright: @_tarnix_copyright_holders@
License: Expat
 @_tarnix_licence@
]])

# Debian wants manual pages and changelogs compressed, without name or time stamp so
# that a rebuild gives the same bytes.
find_program(TARNIX_GZIP gzip)
mark_as_advanced(TARNIX_GZIP)
function(tarnix_compressed source result)
    get_filename_component(name "${source}" NAME)
    set(copy "${CMAKE_CURRENT_BINARY_DIR}/package/${name}")
    add_custom_command(OUTPUT "${copy}.gz"
                       COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${copy}"
                       COMMAND ${TARNIX_GZIP} -9nf "${copy}"
                       DEPENDS "${source}"
                       VERBATIM)
    set(${result} "${copy}.gz" PARENT_SCOPE)
endfunction()
if(TARNIX_GZIP)
    tarnix_compressed("${_tarnix_changelog}" _tarnix_changelog)
    add_custom_target(tarnix_compressed_changelog ALL DEPENDS "${_tarnix_changelog}")
else()
    message(STATUS "gzip not found: the man pages and the changelog are installed uncompressed")
endif()

# Installs the manual page `source` into section 1, compressed where gzip is found.
function(tarnix_install_man_page source)
    if(TARNIX_GZIP)
        tarnix_compressed("${source}" compressed)
        get_filename_component(name "${source}" NAME)
        add_custom_target(tarnix_man_${name} ALL DEPENDS "${compressed}")
        set(source "${compressed}")
    endif()
    install(FILES "${source}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# Installs a program; a stripped one (cmake --install --strip, and the packages) also
# loses the compiler's version note, as Debian's own packages do.
function(tarnix_install_program target)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(CMAKE_OBJCOPY AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
        install(CODE "
            if(CMAKE_INSTALL_DO_STRIP)
                execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
                    COMMAND_ERROR_IS_FATAL ANY)
            endif()")
    endif()
endfunction()

tarnix_install_program(tarnix)
tarnix_install_man_page("${_tarnix_root}/docs/tarnix.1")
install(FILES "${_tarnix_root}/docs/language.md" "${_tarnix_root}/docs/warnings.md"
              "${_tarnix_root}/docs/embedding.md" "${_tarnix_changelog}"
              "${CMAKE_CURRENT_BINARY_DIR}/package/copyright"
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY "${_tarnix_root}/examples/" DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        FILES_MATCHING PATTERN "*.tnx" PATTERN "README.md" REGEX "/embed/[^/]+$")
install(FILES "${_tarnix_root}/editors/tarnix.tmLanguage.json"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnix)

set(TARNIX_PACKAGE_CONTACT "tarnix maintainers <maintainers@tarnix.invalid>"
    CACHE STRING "Maintainer named in the binary packages")

set(CPACK_PACKAGE_NAME tarnix)
set(CPACK_PACKAGE_VENDOR "tarnix maintainers")
set(CPACK_PACKAGE_CONTACT "${TARNIX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian shows the description as it stands: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "tarnix runs scripts written in a small line-oriented language: integer,
floating and text variables, one arithmetic operation per line, commands
guarded by a condition, forward jumps and counted loops. A script is read
and checked as a whole before any of it runs (only a jump to a missing label
fails while it runs), and an error in a command names its line, counted as the
language guide explains: comments and empty lines do not count.

The package holds the interpreter, the editor server tarnix-lsp, the checker
tarnix-check, the formatter tarnix-fmt, the debugger tarnix-dap, their manual
pages, the language guide and example scripts, and the library to embed the
interpreter in a C++ program: its headers, a static library, a CMake package
and a pkg-config file.")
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
