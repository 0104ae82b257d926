# Adds a test per man page that renders it with groff and fails on any warning.
# Include from the CMakeLists.txt that holds the tests (after enable_testing()).
find_program(TARNIX_GROFF groff)
mark_as_advanced(TARNIX_GROFF)
if(TARNIX_GROFF)
    foreach(_tarnix_page tarnix tarnix-lsp tarnix-check tarnix-dap tarnix-fmt)
        get_filename_component(_tarnix_man_page
                               "${CMAKE_CURRENT_LIST_DIR}/../docs/${_tarnix_page}.1" ABSOLUTE)
        add_test(NAME man_page_${_tarnix_page}_renders_without_warnings
                 COMMAND ${TARNIX_GROFF} -man -Tutf8 -ww -z "${_tarnix_man_page}")
        # With -z groff prints nothing but its warnings, so any output at all fails.
        set_tests_properties(man_page_${_tarnix_page}_renders_without_warnings PROPERTIES
                             FAIL_REGULAR_EXPRESSION "."
                             ENVIRONMENT "LC_ALL=C")
    endforeach()
else()
    message(STATUS "groff not found: the man page tests are left out")
endif()
