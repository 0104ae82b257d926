#include "protocol/message_queue.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

namespace tarnix::protocol {

namespace {

// Read ahead no further than this, so that an editor sending faster than the server
// checks costs memory in proportion to one message, not to its backlog; one message is
// always taken, whatever its size.
constexpr std::size_t most_bytes_ahead = std::size_t{64} << 20;

struct queued_message {
    read_result read;
    std::optional<std::string> key;
};

// What a waiting message costs: its texts and its own place in the queue, so that a
// flood of empty messages is bounded as a flood of large ones is.
std::size_t cost_of(const queued_message& message) {
    return sizeof(queued_message) + message.read.body.size() + message.read.problem.size() +
           (message.key ? message.key->size() : 0);
}

// Keys compare as views into the keys they index, so that a look-up copies nothing.
struct key_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
        return std::hash<std::string_view>{}(key);
    }
};

}  // namespace

struct message_queue::shared_state {
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<queued_message> messages;
    std::unordered_map<std::string, std::size_t, key_hash, std::equal_to<>> waiting_by_key;
    std::size_t bytes = 0;
    bool stopping = false;  // the queue is gone: the reader stops
};

message_queue::message_queue(std::istream& input, key_of_body key_of)
    : state(std::make_shared<shared_state>()) {
    std::thread(read_all, std::ref(input), std::move(key_of), state).detach();
}

message_queue::~message_queue() {
    const std::lock_guard<std::mutex> guard(state->lock);
    state->stopping = true;
    state->changed.notify_all();
}

void message_queue::read_all(std::istream& input, const key_of_body& key_of,
                             std::shared_ptr<shared_state> state) {
    for (;;) {
        queued_message message{read_message(input), std::nullopt};
        const read_status status = message.read.status;
        if (status == read_status::message && key_of) {
            message.key = key_of(message.read.body);
        }
        const std::size_t cost = cost_of(message);
        std::unique_lock<std::mutex> guard(state->lock);
        state->changed.wait(guard, [&state] {
            return state->stopping || state->messages.empty() || state->bytes < most_bytes_ahead;
        });
        if (state->stopping) {
            return;
        }
        state->bytes += cost;
        if (message.key) {
            ++state->waiting_by_key[*message.key];
        }
        state->messages.push_back(std::move(message));
        state->changed.notify_all();
        if (status == read_status::end_of_input || status == read_status::truncated) {
            return;
        }
    }
}

read_result message_queue::next() {
    std::unique_lock<std::mutex> guard(state->lock);
    state->changed.wait(guard, [this] { return !state->messages.empty(); });
    queued_message message = std::move(state->messages.front());
    state->messages.pop_front();
    state->bytes -= cost_of(message);
    if (message.key) {
        const auto counted = state->waiting_by_key.find(*message.key);
        if (--counted->second == 0) {
            state->waiting_by_key.erase(counted);
        }
    }
    state->changed.notify_all();
    return std::move(message.read);
}

bool message_queue::ready() const {
    const std::lock_guard<std::mutex> guard(state->lock);
    return !state->messages.empty();
}

bool message_queue::waiting(std::string_view key) const {
    const std::lock_guard<std::mutex> guard(state->lock);
    return state->waiting_by_key.find(key) != state->waiting_by_key.end();
}

}  // namespace tarnix::protocol
