#include "main.h"

#include <unistd.h>

#include <exception>
#include <iostream>

#include "functions.h"

namespace tarnix {

std::unique_ptr<abstract_interpreter> create_interpreter(const std::string& path) {
    std::unique_ptr<abstract_interpreter> created = std::make_unique<interpreter>(path);
    created->parse();
    return created;
}

namespace {

// Runs one script; an error in it is reported and leaves the next script to run.
bool run_script(const std::string& path) {
    try {
        std::cout << dashes << std::endl;
        std::cout << "running script " << path << std::endl;
        std::cout << dashes << std::endl;
        create_interpreter(path)->run();
        return true;
    } catch (const interpreter_exception& error) {
        std::cerr << "Interpreter exception: [" << error.message() << "] reading script " << path
                  << std::endl;
        return false;
    }
}

}  // namespace

}  // namespace tarnix

int main(int argc, char** argv) {
    // Standard error is tied to standard output, so the two streams still keep their order.
    std::ios::sync_with_stdio(false);
    // Every line the driver writes ends with std::endl, so scripts' text can skip the stream.
    tarnix::printed_text().write_to_descriptor(STDOUT_FILENO);
    int status = 0;
    try {
        for (int i = 1; i < argc; ++i) {
            if (!tarnix::run_script(argv[i])) {
                status = 1;
            }
        }
    } catch (const std::exception& error) {
        std::cout << "Caught exception in main\n"
                  << "what = [" << error.what() << "]\n";
        status = 1;
    } catch (...) {
        std::cout << "caught unknown (non std) exception in main\n";
        status = 1;
    }
    return status;
}
