/*
 * Builds the messages of script errors and throws them, with the line number in both text and
 * exception.
 */
#include "error.h"

namespace tarnix {

std::string create_e_message(std::string message, int line_number) {
    message += " on line ";
    message += std::to_string(line_number);
    return message;
}

void fail(const char* message, int line_number) {
    throw interpreter_exception(create_e_message(message, line_number), line_number);
}

}  // namespace tarnix
