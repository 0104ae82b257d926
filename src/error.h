// The one error a script can raise, and the helper that names its line.
#pragma once

#include <stdexcept>
#include <string>

namespace tarnix {

// A script error. A script's bytes may include NUL, which would cut what() short, so
// reports show message() instead. line_number() is the line the message names, or 0
// for the two messages that name none.
class interpreter_exception : public std::runtime_error {
  public:
    explicit interpreter_exception(const std::string& message, int line_number = 0)
        : std::runtime_error(message), full_message(message), line(line_number) {}
    const std::string& message() const { return full_message; }
    int line_number() const { return line; }

  private:
    std::string full_message;
    int line;
};

// message + " on line " + line_number.
std::string create_e_message(std::string message, int line_number);

// Throws the interpreter_exception of `message` on `line_number`.
[[noreturn]] void fail(const char* message, int line_number);

}  // namespace tarnix
