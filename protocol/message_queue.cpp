/*
 * A detached thread reads framed messages into a deque, from which the consumer takes them in
 * order or looks ahead at those already read. Both sides share one state under one mutex, and one
 * condition variable signals arrivals, freed room and shutdown. The result that ends the input is
 * queued like a message, as the last.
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

namespace tarnix::protocol {

namespace {

// Read ahead no further than this, so that an editor sending faster than the server
// checks costs memory in proportion to one message, not to its backlog; one message is
// always taken, whatever its size.
constexpr std::size_t most_bytes_ahead = std::size_t{64} << 20;

}  // namespace

struct message_queue::shared_state {
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<read_result> messages;
    std::size_t bytes = 0;
    bool stopping = false;  // the queue is gone: the reader stops
};

// The thread co-owns the state, which thus outlives the queue while a read still blocks; `input`
// is only referenced and must outlive the thread.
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
        read_result read = read_message(input);
        const bool last =
            read.status == read_status::end_of_input || read.status == read_status::truncated;
        std::unique_lock<std::mutex> guard(state->lock);
        // The message in hand is not yet counted: with 60 MiB queued, one of 10 MiB goes in and
        // makes 70, and the next waits until under 64 remain or the deque is empty.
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

// Nothing follows end_of_input or truncated, so a call after taking either would block for ever.
read_result message_queue::next() {
    std::unique_lock<std::mutex> guard(state->lock);
    state->changed.wait(guard, [this] { return !state->messages.empty(); });
    read_result read = std::move(state->messages.front());
    state->messages.pop_front();
    state->bytes -= read.body.size();
    state->changed.notify_all();
    return read;
}

bool message_queue::ready() const {
    const std::lock_guard<std::mutex> guard(state->lock);
    return !state->messages.empty();
}

// `matches` runs under the lock, so it must not call back into this queue.
bool message_queue::holds(const std::function<bool(std::string_view body)>& matches) const {
    const std::lock_guard<std::mutex> guard(state->lock);
    return std::any_of(state->messages.begin(), state->messages.end(),
                       [&matches](const read_result& read) {
                           return read.status == read_status::message && matches(read.body);
                       });
}

}  // namespace tarnix::protocol
