// tarnix-lsp: the editor server, speaking the protocol on standard input and output.
#include <cstdio>
#include <iostream>
#include <string_view>
#include <utility>

#include "document_text.h"
#include "framing.h"
#include "message_queue.h"
#include "server.h"
#include "tarnix/standard_streams.h"

namespace {

constexpr std::string_view usage =
    "usage: tarnix-lsp [--stdio | --version]  (an editor starts it; it speaks the protocol on "
    "standard input and output)\n";

int serve() {
    // Content-Length counts bytes: no newline may be translated on the way.
    tarnix::platform::use_binary_standard_streams();
    std::ios::sync_with_stdio(false);
    // The reader thread must not flush standard output before each read, as a tied
    // stream does: that races with the main thread's writes and garbles the framing.
    std::cin.tie(nullptr);
    tarnix::protocol::message_queue input(std::cin);
    tarnix::lsp::server server(
        [](const nlohmann::json& message) {
            // Invalid UTF-8 in a script must not stop the reply; it is replaced.
            tarnix::protocol::write_message(
                std::cout, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        },
        [&input](std::string_view uri) {
            return input.holds(
                [uri](std::string_view body) { return tarnix::lsp::names_change_of(body, uri); });
        });
    while (!server.exit_requested()) {
        if (!input.ready()) {
            server.check_put_off_documents();
        }
        tarnix::protocol::read_result read = input.next();
        switch (read.status) {
            case tarnix::protocol::read_status::message:
                server.handle_body(std::move(read.body));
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

}  // namespace

int main(int argc, char** argv) {
    // Editors pass --stdio, the only channel there is.
    const std::string_view argument = argc > 1 ? argv[1] : "--stdio";
    if (argc <= 2 && argument == "--version") {
        std::cout << "tarnix-lsp " << TARNIX_VERSION << "\n";
        return 0;
    }
    // A person at a terminal would otherwise wait for protocol input that never comes.
    if (argc > 2 || argument != "--stdio" || tarnix::platform::is_terminal(0)) {
        std::cerr << usage;
        return 2;
    }
    return serve();
}
