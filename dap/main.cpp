// tarnix-dap: the debugger, speaking the Debug Adapter Protocol on standard input and
// output. One thread reads messages; the main thread answers them and, between them,
// reads the launched script and runs it in slices, so that a request is answered while
// a file blocks or a long loop runs.
#include <iostream>
#include <string_view>

#include "protocol/standard_channel.h"
#include "session.h"
#include "tarnix/standard_streams.h"

namespace {

constexpr std::string_view usage =
    "usage: tarnix-dap [--version | --help]  (an editor's debugger starts it; it speaks the "
    "protocol on standard input and output)\n";

// The session as the channel's loop drives it: its work goes on while no message waits.
class session_handler : public tarnix::protocol::message_handler {
  public:
    explicit session_handler(tarnix::dap::session& session) : session(session) {}
    void handle_body(std::string body) override { session.handle_body(body); }
    void handle_bad_header(std::string_view problem) override {
        session.handle_bad_header(problem);
    }
    bool finished() const override { return session.finished(); }
    bool work_while_idle() override {
        if (!session.busy()) {
            return false;
        }
        session.work();
        return true;
    }

  private:
    tarnix::dap::session& session;
};

int serve() {
    tarnix::protocol::standard_channel channel;
    tarnix::dap::session session(
        [&channel](const nlohmann::json& message) { channel.send(message); },
        [&channel] { return channel.input().ready(); });
    session_handler handler(session);
    // Without a disconnect, the client is gone: status 1.
    return tarnix::protocol::serve(channel.input(), handler) ? 0 : 1;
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
