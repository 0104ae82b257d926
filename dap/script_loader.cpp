/*
 * Parses a script on a detached thread, which hands the result or the exception over through a
 * state both sides own. The caller waits with wait_for until it returns true, then calls take.
 */
#include "script_loader.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace tarnix::dap {

struct script_loader::shared_state {
    std::mutex lock;
    std::condition_variable done_changed;
    bool done = false;
    parsed_script script;
    std::exception_ptr failure;
};

script_loader::script_loader(std::string path) : state(std::make_shared<shared_state>()) {
    // The thread holds its own shared_ptr, so the state outlives a loader destroyed while the file
    // is still being read.
    std::thread(
        [](const std::string& path, const std::shared_ptr<shared_state>& state) {
            parsed_script script;
            std::exception_ptr failure;
            try {
                script = parse_script(path);
            } catch (...) {
                failure = std::current_exception();
            }
            // Locked only after parsing, so that a slow read does not hold wait_for past its
            // patience.
            const std::lock_guard<std::mutex> guard(state->lock);
            state->script = std::move(script);
            state->failure = failure;
            state->done = true;
            state->done_changed.notify_all();
        },
        std::move(path), state)
        .detach();
}

bool script_loader::wait_for(std::chrono::milliseconds patience) {
    std::unique_lock<std::mutex> guard(state->lock);
    return state->done_changed.wait_for(guard, patience, [this] { return state->done; });
}

parsed_script script_loader::take() {
    const std::lock_guard<std::mutex> guard(state->lock);
    if (state->failure) {
        std::rethrow_exception(state->failure);
    }
    // Moves the script out, so a second call would find it empty.
    return std::move(state->script);
}

}  // namespace tarnix::dap
