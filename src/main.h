// The program entry: runs every script named on the command line, each in a fresh
// interpreter, and reports what went wrong.
#pragma once

#include <memory>
#include <string>

#include "interpreter.h"

namespace tarnix {

// An interpreter that has read and parsed the script at `path`, ready to run.
std::unique_ptr<abstract_interpreter> create_interpreter(const std::string& path);

}  // namespace tarnix
