# Adds the test of the editor grammar, which tokenises the examples with Node.js and
# checks the grammar's command rules against the core's command table, written as JSON
# into the build tree (cmake/command_table.cmake).
# Include from the CMakeLists.txt that holds the tests (after enable_testing()).
# The first run installs the pinned npm packages into the build tree; without access to
# the npm registry the test is skipped.
get_filename_component(_tarnix_editors "${CMAKE_CURRENT_LIST_DIR}/../editors" ABSOLUTE)
include("${CMAKE_CURRENT_LIST_DIR}/command_table.cmake")

find_program(TARNIX_NODE node)
find_program(TARNIX_NPM npm)
mark_as_advanced(TARNIX_NODE TARNIX_NPM)
if(TARNIX_NODE AND TARNIX_NPM)
    add_test(NAME editor_grammar COMMAND sh "${_tarnix_editors}/test/run.sh"
                                         "${CMAKE_CURRENT_BINARY_DIR}/grammar_packages")
    set_tests_properties(editor_grammar PROPERTIES SKIP_RETURN_CODE 77
                         ENVIRONMENT "TARNIX_COMMAND_TABLE=${TARNIX_COMMAND_TABLE_JSON}")
else()
    message(STATUS "Node.js not found: the editor grammar test is left out")
endif()
