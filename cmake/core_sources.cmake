# The sources of the interpreter's core, for every build that compiles it: the main
# build, the fuzzing targets and the WebAssembly module.
set(TARNIX_CORE_SOURCES
    analysis.cpp
    commands.cpp
    driver.cpp
    error.cpp
    evaluate.cpp
    finding_explanations.cpp
    finding_rules.cpp
    findings.cpp
    format.cpp
    format_proof.cpp
    hover.cpp
    incremental_analysis.cpp
    incremental_parse.cpp
    interpreter.cpp
    lexer.cpp
    name_table.cpp
    number.cpp
    operand.cpp
    output.cpp
    platform.cpp
    positional_state.cpp
    program.cpp
    script_facts.cpp
    script_reader.cpp
    stepped_run.cpp
    terminal_text.cpp
    text.cpp
    utf8.cpp)
list(TRANSFORM TARNIX_CORE_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../src/")
