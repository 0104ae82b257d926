# Adds the test of the editor grammar, which tokenises the examples with Node.js.
# Include from the CMakeLists.txt that holds the tests (after enable_testing()).
# The first run installs the pinned npm packages into the build tree; without access to
# the npm registry the test is skipped.
find_program(TARNIX_NODE node)
find_program(TARNIX_NPM npm)
mark_as_advanced(TARNIX_NODE TARNIX_NPM)
if(TARNIX_NODE AND TARNIX_NPM)
    get_filename_component(_tarnix_grammar_test "${CMAKE_CURRENT_LIST_DIR}/../editors/test/run.sh"
                           ABSOLUTE)
    add_test(NAME editor_grammar COMMAND sh "${_tarnix_grammar_test}"
                                         "${CMAKE_CURRENT_BINARY_DIR}/grammar_packages")
    set_tests_properties(editor_grammar PROPERTIES SKIP_RETURN_CODE 77)
else()
    message(STATUS "Node.js not found: the editor grammar test is left out")
endif()
