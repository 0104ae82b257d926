# Adds the tests that run every complete example of the language guide, and of the
# warnings reference, with the built tarnix and compare what it prints with what the
# text says (guide_examples_test.py).
# Include from the CMakeLists.txt that holds the tests (after enable_testing()).
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
    add_test(NAME guide_examples
             COMMAND Python3::Interpreter "${CMAKE_CURRENT_LIST_DIR}/guide_examples_test.py"
                     $<TARGET_FILE:tarnix> "${PROJECT_SOURCE_DIR}/docs/language.md")
    set_tests_properties(guide_examples PROPERTIES TIMEOUT 300)
    # The warnings reference's examples, in the guide's form.
    add_test(NAME warnings_examples
             COMMAND Python3::Interpreter "${CMAKE_CURRENT_LIST_DIR}/guide_examples_test.py"
                     $<TARGET_FILE:tarnix> "${PROJECT_SOURCE_DIR}/docs/warnings.md")
    set_tests_properties(warnings_examples PROPERTIES TIMEOUT 300)
else()
    message(STATUS "Python 3 not found: the test of the guide's examples is left out")
endif()
