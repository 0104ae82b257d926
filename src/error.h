// The one error a script can raise, and the helper that names its line.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "tarnix/script_error.h"

namespace tarnix {

// A script error of one kind. A script's bytes may include NUL, which would cut what()
// short, so reports show message() instead. line_number() is the line the message names,
// or 0 for the errors that name none. subject() is the operand the error is about, a view
// into the script (empty when there is none).
class interpreter_exception : public std::runtime_error {
  public:
    interpreter_exception(error_kind kind, const std::string& message, int line_number = 0,
                          std::string_view subject = {})
        : std::runtime_error(message),
          full_message(message),
          about(subject),
          line(line_number),
          error(kind) {}
    const std::string& message() const { return full_message; }
    int line_number() const { return line; }
    error_kind kind() const { return error; }
    std::string_view subject() const { return about; }

  private:
    std::string full_message;
    std::string_view about;
    int line;
    error_kind error;
};

// message + " on line " + line_number.
std::string create_e_message(std::string message, int line_number);

// Throws the interpreter_exception of `kind` on `line_number`, about `subject`; `detail`
// follows the error's text (the command word of an illegal command).
[[noreturn]] void fail(error_kind kind, int line_number, std::string_view subject,
                       std::string_view detail = {});

}  // namespace tarnix
