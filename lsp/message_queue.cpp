/*
 * Reads protocol messages on a detached thread into a bounded deque, from which the owner takes
 * them one by one or looks ahead for a waiting change of a document. Reader and queue share one
 * state, guarded by its mutex. One condition variable serves both directions: it tells the owner
 * that a message has come, and the reader that there is room or that it must stop. A read already
 * blocked on the stream is not interrupted by destroying the queue.
 */
#include "message_queue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace tarnix::lsp {

namespace {

// Read ahead no further than this, so that an editor sending faster than the server
// checks costs memory in proportion to one message, not to its backlog; one message is
// always taken, whatever its size.
constexpr std::size_t most_bytes_ahead = std::size_t{64} << 20;

// How far from either end of a message its method and document are looked for.
constexpr std::size_t looked_at = 4096;

bool mentions(std::string_view body, std::string_view part) {
    const std::size_t head = std::min(body.size(), looked_at);
    if (body.substr(0, head).find(part) != std::string_view::npos) {
        return true;
    }
    // The tail starts no earlier than the head ends: 5000 bytes give a head of 4096 and a tail of
    // 904, a short body an empty tail. A part lying across that boundary is missed.
    const std::size_t tail = std::min(body.size() - head, looked_at);
    return body.substr(body.size() - tail).find(part) != std::string_view::npos;
}

}  // namespace

bool names_change_of(std::string_view body, std::string_view uri) {
    const bool method =
        mentions(body, "\"textDocument/didChange\"") || mentions(body, "\"textDocument/didClose\"");
    std::string quoted(1, '"');
    quoted.append(uri).push_back('"');
    return method && mentions(body, quoted);
}

struct message_queue::shared_state {
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<protocol::read_result> messages;
    std::size_t bytes = 0;
    bool stopping = false;  // the queue is gone: the reader stops
};

// The thread's own copy of the pointer keeps the state alive after the queue; the stream is held
// by reference and must outlive the reader.
message_queue::message_queue(std::istream& input) : state(std::make_shared<shared_state>()) {
    std::thread(read_all, std::ref(input), state).detach();
}

message_queue::~message_queue() {
    const std::lock_guard<std::mutex> guard(state->lock);
    state->stopping = true;
    state->changed.notify_all();
}

void message_queue::read_all(std::istream& input, std::shared_ptr<shared_state> state) {
    for (;;) {
        protocol::read_result read = protocol::read_message(input);
        const bool last = read.status == protocol::read_status::end_of_input ||
                          read.status == protocol::read_status::truncated;
        std::unique_lock<std::mutex> guard(state->lock);
        // The size is tested before it is added, so the total can pass the limit by one message.
        state->changed.wait(guard, [&state] {
            return state->stopping || state->messages.empty() || state->bytes < most_bytes_ahead;
        });
        if (state->stopping) {
            return;
        }
        state->bytes += read.body.size();
        state->messages.push_back(std::move(read));
        state->changed.notify_all();
        if (last) {
            return;
        }
    }
}

protocol::read_result message_queue::next() {
    std::unique_lock<std::mutex> guard(state->lock);
    // Once the last message has been taken this waits for ever, as the reader has ended.
    state->changed.wait(guard, [this] { return !state->messages.empty(); });
    protocol::read_result read = std::move(state->messages.front());
    state->messages.pop_front();
    state->bytes -= read.body.size();
    state->changed.notify_all();
    return read;
}

bool message_queue::ready() const {
    const std::lock_guard<std::mutex> guard(state->lock);
    return !state->messages.empty();
}

bool message_queue::holds_change_of(std::string_view uri) const {
    const std::lock_guard<std::mutex> guard(state->lock);
    return std::any_of(
        state->messages.begin(), state->messages.end(), [uri](const protocol::read_result& read) {
            return read.status == protocol::read_status::message && names_change_of(read.body, uri);
        });
}

}  // namespace tarnix::lsp
