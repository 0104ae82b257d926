# Adds the test that runs every complete example of the language guide with the built
# tarnix and compares what it prints with what the guide says (guide_examples_test.py).
# Include from the CMakeLists.txt that holds the tests (after enable_testing()).
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
    add_test(NAME guide_examples
             COMMAND Python3::Interpreter "${CMAKE_CURRENT_LIST_DIR}/guide_examples_test.py"
                     $<TARGET_FILE:tarnix> "${PROJECT_SOURCE_DIR}/docs/language.md")
    set_tests_properties(guide_examples PROPERTIES TIMEOUT 300)
else()
    message(STATUS "Python 3 not found: the test of the guide's examples is left out")
endif()
