// tarnix-lsp: the editor server, speaking the protocol on standard input and output.
#include <iostream>

#include "framing.h"
#include "platform.h"
#include "server.h"

int main() {
    // Content-Length counts bytes: no newline may be translated on the way.
    tarnix::platform::use_binary_standard_streams();
    std::ios::sync_with_stdio(false);
    tarnix::lsp::server server([](const nlohmann::json& message) {
        // Invalid UTF-8 in a script must not stop the reply; it is replaced.
        tarnix::protocol::write_message(
            std::cout, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    });
    while (!server.exit_requested()) {
        const tarnix::protocol::read_result read = tarnix::protocol::read_message(std::cin);
        switch (read.status) {
            case tarnix::protocol::read_status::message:
                server.handle_body(read.body);
                break;
            case tarnix::protocol::read_status::bad_header:
                server.handle_bad_header(read.problem);
                break;
            case tarnix::protocol::read_status::end_of_input:
            case tarnix::protocol::read_status::truncated:
                // The client is gone without an exit notification.
                return 1;
        }
    }
    return server.exit_status();
}
