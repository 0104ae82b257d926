#include "tarnix/driver.h"

#include <exception>

#include "error.h"
#include "interpreter.h"

namespace tarnix {

std::string banner(std::string_view path) {
    std::string text;
    text.append(dashes);
    text.append("running script ").append(path).append("\n");
    text.append(dashes);
    return text;
}

std::string error_report(std::string_view message, std::string_view path) {
    std::string report = "Interpreter exception: [";
    report.append(message).append("] reading script ").append(path).append("\n");
    return report;
}

namespace {

// Runs one script read from `source` (a file or a text) in an interpreter of its own; a script
// error is reported and leaves the next script to run. Returns false on such an error.
template <typename Source>
bool run_one(std::string_view path, const Source& source, output& standard_output,
             output& standard_error, const run_limits& limits) {
    standard_output.write_whole(banner(path));
    try {
        interpreter script(source, interpreter_options{limits, nullptr});
        script.parse();
        script.run(standard_output);
        standard_output.write(dashes);
        standard_output.flush();
        return true;
    } catch (const interpreter_exception& error) {
        standard_error.write_whole(error_report(error.message(), path));
        return false;
    }
}

// Runs `each_script` inside the handlers that end the whole program, and reports.
template <typename Scripts>
int run_all(output& standard_output, output& standard_error, Scripts each_script) {
    int status = 0;
    try {
        try {
            status = each_script();
        } catch (const write_error&) {
            throw;
        } catch (const std::exception& error) {
            standard_output.write("Caught exception in main\n");
            standard_output.write("what = [");
            standard_output.write(error.what());
            standard_output.write("]\n");
            status = 1;
        } catch (...) {
            standard_output.write("caught unknown (non std) exception in main\n");
            status = 1;
        }
        standard_output.flush();
    } catch (const write_error& error) {
        try {
            standard_error.write_whole(std::string("tarnix: ") + error.what() + "\n");
        } catch (const write_error&) {
            // Standard error is gone too; the status is all that is left to tell.
        }
        status = 1;
    }
    return status;
}

}  // namespace

int run_scripts(std::span<const std::string> paths, output& standard_output, output& standard_error,
                const run_limits& limits) {
    return run_all(standard_output, standard_error, [&] {
        int status = 0;
        for (const std::string& path : paths) {
            if (!run_one(path, interpreter::script_file{path}, standard_output, standard_error,
                         limits)) {
                status = 1;
            }
        }
        return status;
    });
}

int run_script_text(std::string_view name, std::string_view text, output& standard_output,
                    output& standard_error, const run_limits& limits) {
    return run_all(standard_output, standard_error, [&] {
        return run_one(name, interpreter::script_text{text}, standard_output, standard_error,
                       limits)
                   ? 0
                   : 1;
    });
}

}  // namespace tarnix
