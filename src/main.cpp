// tarnix SCRIPT...: runs every script named on the command line, in order.
#include <string>
#include <vector>

#include "tarnix/driver.h"
#include "tarnix/output.h"
#include "tarnix/standard_streams.h"

int main(int argc, char** argv) {
    tarnix::platform::use_binary_standard_streams();
    tarnix::output standard_output(1);
    tarnix::output standard_error(2);
    const std::vector<std::string> paths(argv + 1, argv + argc);
    return tarnix::run_scripts(paths, standard_output, standard_error);
}
