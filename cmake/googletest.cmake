# GoogleTest for every test folder: Debian's library, or built from its sources.
option(TARNIX_GTEST_FROM_SOURCE
    "Build GoogleTest from its sources (for a standard library or target other than the system's)"
    OFF)
set(TARNIX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
if(TARNIX_GTEST_FROM_SOURCE)
    # Same target names as find_package gives (GTest::gtest_main); its headers are
    # system headers, so our warnings do not apply to them.
    set(INSTALL_GTEST OFF)
    set(BUILD_GMOCK OFF)
    add_subdirectory(${TARNIX_GTEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()

# The tests of the GoogleTest program `target`, each found and run on its own; under wine
# one test for the whole program, since each start there costs a moment, run in the
# prefix that tests/ makes first.
function(tarnix_discover_unit_tests target)
    if(NOT WIN32)
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30)
        return()
    endif()
    add_test(NAME ${target} COMMAND ${target})
    if(CMAKE_CROSSCOMPILING_EMULATOR)
        set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine
                             ENVIRONMENT "${TARNIX_WINE_ENVIRONMENT}")
    endif()
endfunction()
