// tarnix-dap: the debugger, speaking the Debug Adapter Protocol on standard input and
// output. One thread reads messages; the main thread answers them and runs the script
// in slices between them, so that a request is answered while a long loop runs.
#include <iostream>

#include "protocol/standard_channel.h"
#include "session.h"

namespace {

// The session as the channel's loop drives it: the script runs while no message waits.
class session_handler : public tarnix::protocol::message_handler {
  public:
    explicit session_handler(tarnix::dap::session& session) : session(session) {}
    void handle_body(std::string body) override { session.handle_body(body); }
    void handle_bad_header(std::string_view problem) override {
        session.handle_bad_header(problem);
    }
    bool finished() const override { return session.finished(); }
    bool work_while_idle() override {
        if (!session.running()) {
            return false;
        }
        session.run_slice();
        return true;
    }

  private:
    tarnix::dap::session& session;
};

}  // namespace

int main(int argc, char** argv) {
    // A client that spawns "runtime [program]" with this adapter as the runtime passes
    // it one argument, which means nothing to it.
    if (argc > 2) {
        std::cerr << "usage: " << argv[0]
                  << " (it speaks the protocol on standard input and output)\n";
        return 2;
    }
    tarnix::protocol::standard_channel channel;
    tarnix::dap::session session(
        [&channel](const nlohmann::json& message) { channel.send(message); },
        [&channel] { return channel.input().ready(); });
    session_handler handler(session);
    // Without a disconnect, the client is gone: status 1.
    return tarnix::protocol::serve(channel.input(), handler) ? 0 : 1;
}
