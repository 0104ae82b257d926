# The core's command table as JSON, for the JavaScript that needs it (the editor
# grammar's test, the page's highlighter), which reads it instead of a list of its own:
# editors/command_table_json.cpp writes it as command_table.json into the build tree,
# whose path TARNIX_COMMAND_TABLE_JSON then holds. Include where a target tarnix_core
# exists and nlohmann_json::nlohmann_json will (the main build finds it in protocol/);
# the playground's build gets the table from cmake/command_table/.
add_executable(tarnix_command_table_json "${CMAKE_CURRENT_LIST_DIR}/../editors/command_table_json.cpp")
target_link_libraries(tarnix_command_table_json PRIVATE tarnix_core nlohmann_json::nlohmann_json)
if(TARGET tarnix_warnings)
    target_link_libraries(tarnix_command_table_json PRIVATE tarnix_warnings)
endif()
set(TARNIX_COMMAND_TABLE_JSON "${PROJECT_BINARY_DIR}/command_table.json")
add_custom_command(OUTPUT "${TARNIX_COMMAND_TABLE_JSON}"
    COMMAND tarnix_command_table_json > "${TARNIX_COMMAND_TABLE_JSON}"
    DEPENDS tarnix_command_table_json VERBATIM)
add_custom_target(tarnix_command_table ALL DEPENDS "${TARNIX_COMMAND_TABLE_JSON}")
