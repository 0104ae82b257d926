// Fuzzing target: a session of the debugger. The input's first part, up to a line
// holding "#", is a script, written as s.tnx in a folder of the target's own; the rest
// is a list of message bodies separated by such lines, each framed with its exact
// length, so that mutations reach the handlers (input that starts as a header does, with
// "C", is the byte stream itself). After each message the run goes on for a few slices;
// a STUN never waits. Every sanitizer report and every exception that escapes the
// session is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "dap/session.h"
#include "protocol/framing.h"

namespace {

constexpr std::string_view separator = "\n#\n";

std::string framed(std::string_view bodies) {
    std::string stream;
    while (!bodies.empty()) {
        const std::size_t end = bodies.find(separator);
        const std::string_view body = bodies.substr(0, end);
        stream += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        stream += body;
        if (end == std::string_view::npos) {
            break;
        }
        bodies.remove_prefix(end + separator.size());
    }
    return stream;
}

// The folder the scripts are written to, made once for the whole run.
bool enter_own_folder() {
    char folder[] = "/tmp/fuzz_dap_XXXXXX";
    return mkdtemp(folder) != nullptr && chdir(folder) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = enter_own_folder();
    if (!ready) {
        std::abort();
    }
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string stream;
    if (!bytes.empty() && bytes.front() == 'C') {
        stream = std::string(bytes);
    } else {
        const std::size_t end = bytes.find(separator);
        std::ofstream("s.tnx", std::ios::binary) << bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + separator.size());
        stream = framed(bytes);
    }
    std::istringstream input(stream);
    tarnix::dap::session session(
        [](const nlohmann::json& message) {
            // As the adapter's main writes it: invalid UTF-8 replaced.
            static_cast<void>(
                message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        },
        [] { return true; });
    while (!session.finished()) {
        const tarnix::protocol::read_result read = tarnix::protocol::read_message(input);
        if (read.status == tarnix::protocol::read_status::message) {
            session.handle_body(read.body);
        } else if (read.status == tarnix::protocol::read_status::bad_header) {
            session.handle_bad_header(read.problem);
        } else {
            break;
        }
        for (int slice = 0; slice < 8 && session.busy(); ++slice) {
            session.work();
        }
    }
    return 0;
}
