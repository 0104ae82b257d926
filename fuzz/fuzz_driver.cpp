// Fuzzing target through the program's own path: the bytes are written to a file on
// disk, and the driver runs it as the command line does, reading it with the script
// reader and writing banner, output and report to real descriptors (/dev/null). A
// failed write or any exception that escapes, and every sanitizer report, is a finding.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tarnix/driver.h"
#include "tarnix/output.h"

namespace {

// As in the in-memory target: every loop's paths, and no input keeps the fuzzer waiting.
constexpr std::uint64_t step_limit = 10000;

// One script file for the whole fuzzing process, rewritten for every input.
const std::string& script_path() {
    static const std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarnix-fuzz-XXXXXX.tnx").string();
        const int descriptor = mkstemps(pattern.data(), 4);
        if (descriptor < 0) {
            std::abort();
        }
        close(descriptor);
        std::atexit([] { std::remove(script_path().c_str()); });
        return pattern;
    }();
    return path;
}

int open_null() {
    const int descriptor = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) {
        std::abort();
    }
    return descriptor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(script_path().c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::abort();
    }
    static const int null_descriptor = open_null();
    tarnix::output standard_output(null_descriptor);
    tarnix::output standard_error(null_descriptor);
    tarnix::run_limits limits;
    limits.pause = [](int) {};
    limits.step_limit = step_limit;
    const std::string paths[] = {script_path()};
    const int status = tarnix::run_scripts(paths, standard_output, standard_error, limits);
    if (status != 0 && status != 1) {
        std::abort();
    }
    return 0;
}
