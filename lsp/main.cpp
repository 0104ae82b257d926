// tarnix-lsp: the editor server, speaking the protocol on standard input and output.
#include <iostream>
#include <string_view>

#include "lsp/document_text.h"
#include "lsp/server.h"
#include "protocol/standard_channel.h"
#include "tarnix/standard_streams.h"

namespace {

constexpr std::string_view usage =
    "usage: tarnix-lsp [--stdio | --version | --help]  (an editor starts it; it speaks the "
    "protocol on standard input and output)\n";

int serve() {
    tarnix::protocol::standard_channel channel(tarnix::lsp::document_changed_by);
    tarnix::lsp::server server(
        [&channel](const nlohmann::json& message) { channel.send(message); },
        [&channel](std::string_view uri) { return channel.input().waiting(uri); });
    // Without an exit notification, the client is gone: status 1.
    return tarnix::protocol::serve(channel.input(), server) ? server.exit_status() : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Editors pass --stdio, the only channel there is.
    const std::string_view argument = argc > 1 ? argv[1] : "--stdio";
    if (argc <= 2 && argument == "--version") {
        std::cout << "tarnix-lsp " << TARNIX_VERSION << "\n";
        return 0;
    }
    if (argc <= 2 && argument == "--help") {
        std::cout << usage;
        return std::cout.flush() ? 0 : 2;
    }
    // A person at a terminal would otherwise wait for protocol input that never comes.
    if (argc > 2 || argument != "--stdio" || tarnix::platform::is_terminal(0)) {
        std::cerr << usage;
        return 2;
    }
    return serve();
}
