// Fuzzing target: any bytes, taken as one script, go through reading, the parse pass and
// the run pass. A script error is an ordinary outcome; any other exception that escapes,
// and every sanitizer report, is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "error.h"
#include "interpreter.h"
#include "tarnix/output.h"

namespace {

// Enough passes to take every loop through all its paths, few enough that no input
// keeps the fuzzer waiting.
constexpr std::uint64_t step_limit = 10000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarnix::interpreter_options options;
    options.limits.pause = [](int) {};
    options.limits.step_limit = step_limit;
    tarnix::interpreter script(tarnix::interpreter::script_text{std::string_view(
                                   reinterpret_cast<const char*>(data), size)},
                               options);
    tarnix::output discarded(tarnix::output::discard_tag{});
    try {
        script.parse();
        script.run(discarded);
    } catch (const tarnix::interpreter_exception&) {
        // The script's own report.
    }
    return 0;
}
