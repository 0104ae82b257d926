// Fuzzing target: any bytes, taken as one script, go through reading, the parse pass and
// the run pass. A script error is an ordinary outcome; any other exception that escapes,
// and every sanitizer report, is a finding.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <streambuf>
#include <string>

#include "functions.h"
#include "interpreter.h"

namespace {

// Enough passes to take every loop through all its paths, few enough that no input
// keeps the fuzzer waiting.
constexpr std::uint64_t step_limit = 10000;

// Accepts and drops everything, so that the output paths still run in full.
class null_buffer : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

void skip_pause(int) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static null_buffer discarded;
    std::cout.rdbuf(&discarded);
    tarnix::set_stun_pause(skip_pause);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarnix::interpreter script(
        tarnix::interpreter::script_text{std::string(reinterpret_cast<const char*>(data), size)});
    script.set_step_limit(step_limit);
    try {
        script.parse();
        script.run();
    } catch (const tarnix::interpreter_exception&) {
        // The script's own report.
    }
    return 0;
}
