// tarnix-dap: the debugger, speaking the Debug Adapter Protocol on standard input and
// output. One thread reads messages; the main thread answers them and runs the script
// in slices between them, so that a request is answered while a long loop runs.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

#include "framing.h"
#include "platform.h"
#include "session.h"

namespace {

// The messages read and not yet handled.
class message_queue {
  public:
    void push(tarnix::protocol::read_result message) {
        {
            const std::lock_guard lock(guard);
            messages.push_back(std::move(message));
            waiting.store(true, std::memory_order_release);
        }
        arrived.notify_one();
    }

    // The next message; waits for one when `block` is set, else none when none waits.
    std::optional<tarnix::protocol::read_result> pop(bool block) {
        std::unique_lock lock(guard);
        if (block) {
            arrived.wait(lock, [this] { return !messages.empty(); });
        }
        if (messages.empty()) {
            return std::nullopt;
        }
        tarnix::protocol::read_result message = std::move(messages.front());
        messages.pop_front();
        waiting.store(!messages.empty(), std::memory_order_release);
        return message;
    }

    bool has_messages() const { return waiting.load(std::memory_order_acquire); }

  private:
    std::mutex guard;
    std::condition_variable arrived;
    std::deque<tarnix::protocol::read_result> messages;
    std::atomic<bool> waiting{false};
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
    // Content-Length counts bytes: no newline may be translated on the way.
    tarnix::platform::use_binary_standard_streams();
    std::ios::sync_with_stdio(false);
    // The reader thread must not flush standard output before each read, as a tied
    // stream does: that races with the main thread's writes and garbles the framing.
    std::cin.tie(nullptr);
    message_queue queue;
    std::thread reader([&queue] {
        for (;;) {
            tarnix::protocol::read_result message = tarnix::protocol::read_message(std::cin);
            const bool last = message.status == tarnix::protocol::read_status::end_of_input ||
                              message.status == tarnix::protocol::read_status::truncated;
            queue.push(std::move(message));
            if (last) {
                return;
            }
        }
    });
    tarnix::dap::session session(
        [](const nlohmann::json& message) {
            // Invalid UTF-8 in what a script prints must not stop the message; it is
            // replaced.
            tarnix::protocol::write_message(
                std::cout, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        },
        [&queue] { return queue.has_messages(); });
    int status = 0;
    while (!session.finished()) {
        std::optional<tarnix::protocol::read_result> message = queue.pop(!session.running());
        if (!message) {
            session.run_slice();
            continue;
        }
        if (message->status == tarnix::protocol::read_status::message) {
            session.handle_body(message->body);
        } else if (message->status == tarnix::protocol::read_status::bad_header) {
            session.handle_bad_header(message->problem);
        } else {
            status = 1;  // the client is gone without a disconnect
            break;
        }
    }
    // The reader may be blocked on input that never comes; the process ends it.
    reader.detach();
    return status;
}
