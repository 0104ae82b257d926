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
