// tarnix-dap: the debugger, speaking the Debug Adapter Protocol on standard input and
// output. One thread reads messages; the main thread answers them and runs the script
// in slices between them, so that a request is answered while a long loop runs.
#include <iostream>

#include "framing.h"
#include "message_queue.h"
#include "session.h"
#include "tarnix/standard_streams.h"

int main(int argc, char** argv) {
    // A client that spawns "runtime [program]" with this adapter as the runtime passes
    // it one argument, which means nothing to it.
    if (argc > 2) {
        std::cerr << "usage: " << argv[0]
                  << " (it speaks the protocol on standard input and output)\n";
        return 2;
    }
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
    int status = 0;
    while (!session.finished()) {
        if (session.running() && !queue.ready()) {
            session.run_slice();
            continue;
        }
        const tarnix::protocol::read_result message = queue.next();
        if (message.status == tarnix::protocol::read_status::message) {
            session.handle_body(message.body);
        } else if (message.status == tarnix::protocol::read_status::bad_header) {
            session.handle_bad_header(message.problem);
        } else {
            status = 1;  // the client is gone without a disconnect
            break;
        }
    }
    return status;
}
