// Prints the core's command table as JSON, for the JavaScript that needs it: the
// grammar's test and the page's highlighter read it instead of a list of their own.
#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>

#include "tarnix/command_table.h"
#include "tarnix/hover.h"

int main() try {
    nlohmann::json commands = nlohmann::json::array();
    for (const tarnix::command_info& each : tarnix::command_table) {
        commands.push_back({{"word", each.word},
                            {"guardable", each.may_be_guarded},
                            {"operands", each.operands},
                            {"synopsis", each.synopsis},
                            {"description", tarnix::command_description(each.kind)}});
    }
    std::cout << nlohmann::json{{"commands", commands}}.dump(2) << "\n";
    return std::cout ? 0 : 1;
} catch (const std::exception& error) {
    std::cerr << "command_table_json: " << error.what() << "\n";
    return 1;
}
