// tarnix-dap: the debugger, speaking the Debug Adapter Protocol on standard input and
// output. One thread reads messages; the main thread answers them and, between them,
// reads the launched script and runs it in slices, so that a request is answered while
// a file blocks or a long loop runs.
#include <iostream>
#include <string_view>

#include "framing.h"
#include "message_queue.h"
#include "session.h"
#include "tarnix/standard_streams.h"

namespace {

constexpr std::string_view usage =
    "usage: tarnix-dap [--version | --help]  (an editor's debugger starts it; it speaks the "
    "protocol on standard input and output)\n";

int serve() {
    // Content-Length counts bytes: no newline may be translated on the way.
    tarnix::platform::use_binary_standard_streams();
    std::ios::sync_with_stdio(false);
    // The reader thread must not flush standard output before each read, as a tied
    // stream does: that races with the main thread's writes and garbles the framing.
    std::cin.tie(nullptr);
    tarnix::protocol::message_queue queue(std::cin);
    tarnix::dap::session session(
        [](const nlohmann::json& message) {
            // Invalid UTF-8 in what a script prints must not stop the message; it is
            // replaced.
            tarnix::protocol::write_message(
                std::cout, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        },
        [&queue] { return queue.ready(); });
    while (!session.finished()) {
        if (session.busy() && !queue.ready()) {
            session.work();
            continue;
        }
        const tarnix::protocol::read_result message = queue.next();
        if (message.status == tarnix::protocol::read_status::message) {
            session.handle_body(message.body);
        } else if (message.status == tarnix::protocol::read_status::bad_header) {
            session.handle_bad_header(message.problem);
        } else {
            return 1;  // the client is gone without a disconnect
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A client that starts "runtime program" with this adapter as the runtime and no
    // program passes one empty argument.
    const std::string_view argument = argc > 1 ? argv[1] : "";
    if (argc <= 2 && argument == "--version") {
        std::cout << "tarnix-dap " << TARNIX_VERSION << "\n";
        return 0;
    }
    if (argc <= 2 && argument == "--help") {
        std::cout << usage;
        return 0;
    }
    // A person at a terminal would otherwise wait for protocol input that never comes.
    if (argc > 2 || !argument.empty() || tarnix::platform::is_terminal(0)) {
        std::cerr << usage;
        return 2;
    }
    return serve();
}
