// A script's text run as the command line runs a file, with what it wrote to each stream,
// for the tests that compare a run with what a tool says of it.
#pragma once

#include <string>
#include <string_view>

#include "tarnix/driver.h"
#include "tarnix/output.h"
#include "tarnix/run_limits.h"

namespace tarnix_test {

struct text_run {
    std::string printed;
    std::string reported;
    int status = -1;
    friend bool operator==(const text_run&, const text_run&) = default;
};

inline text_run run_text(std::string_view script, const tarnix::run_limits& limits = {}) {
    text_run result;
    tarnix::output standard_output(result.printed);
    tarnix::output standard_error(result.reported);
    result.status =
        tarnix::run_script_text("s.tnx", script, standard_output, standard_error, limits);
    return result;
}

// Limits under which a STUN does not wait.
inline tarnix::run_limits without_pauses() {
    tarnix::run_limits limits;
    limits.pause = [](int) {};
    return limits;
}

}  // namespace tarnix_test
