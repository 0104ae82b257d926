// The playground's module: the interpreter's core compiled to WebAssembly, driven only
// through its API. Scripts come in as bytes (a Uint8Array) and what they print goes out
// as bytes, so that NUL, CR and bytes that are not UTF-8 pass through as the CLI
// writes them.
#include <emscripten/bind.h>
#include <emscripten/emscripten.h>
#include <emscripten/val.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "tarnix/driver.h"
#include "error.h"
#include "interpreter.h"
#include "tarnix/output.h"

// STUN waits the seconds it asked for plus one, in wall time. The module runs in a Web
// Worker (or under Node), where a blocking wait stops only this script; Atomics.wait
// sleeps where shared memory is offered, and elsewhere the clock is watched.
EM_JS(void, wait_wall_milliseconds, (double milliseconds), {
    const end = performance.now() + milliseconds;
    if (typeof SharedArrayBuffer == 'function' && typeof Atomics == 'object') {
        try {
            const cell = new Int32Array(new SharedArrayBuffer(4));
            for (let left = milliseconds; left > 0; left = end - performance.now()) {
                Atomics.wait(cell, 0, 0, left);
            }
            return;
        } catch (error) {
            // A thread that may not block (a page's main thread) watches the clock.
        }
    }
    while (performance.now() < end) {
    }
});

namespace {

using emscripten::val;

// A copy of `bytes` that JavaScript owns.
val bytes_of(std::string_view bytes) {
    return val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<val>("slice");
}

// Passes what a script prints on to `receiver` (a function given a Uint8Array view that
// lasts only for the call) as the script goes: at once while texts come slowly, gathered
// while they come fast, so that a loop printing millions of lines sends a few chunks a
// frame rather than one a line, and nothing holds more than a chunk of it.
class streamed_output {
  public:
    explicit streamed_output(val receiver) : receiver(std::move(receiver)) {}

    void take(std::string_view text) {
        pending.append(text);
        const double now = emscripten_get_now();
        if (now - window_start >= window_milliseconds) {
            window_start = now;
            sent_in_window = 0;
        }
        if (sent_in_window < sends_per_window || pending.size() >= chunk_bytes) {
            send();
            ++sent_in_window;
        }
    }

    void send() {
        if (!pending.empty()) {
            receiver(val(emscripten::typed_memory_view(pending.size(), pending.data())));
            pending.clear();
        }
    }

  private:
    static constexpr double window_milliseconds = 16;
    static constexpr int sends_per_window = 16;
    static constexpr std::size_t chunk_bytes = 1 << 20;

    val receiver;
    std::string pending;
    double window_start = 0;
    int sent_in_window = 0;
};

val run_result(std::string_view reported, int status) {
    val result = val::object();
    result.set("stderr", bytes_of(reported));
    result.set("status", status);
    return result;
}

// Runs `script` as a file called `name` would run. What it prints goes to `on_output`
// as it comes; a STUN passes on what was printed before it starts to wait. Gives back
// what went to standard error, and the exit status.
val run(const std::string& name, const std::string& script, val on_output) {
    streamed_output printed(std::move(on_output));
    std::string reported;
    tarnix::output standard_output([&printed](std::string_view text) { printed.take(text); });
    tarnix::output standard_error(reported);
    tarnix::run_limits limits;
    limits.pause = [&printed](int seconds) {
        if (seconds < 0) {
            return;
        }
        printed.send();
        wait_wall_milliseconds((seconds + 1.0) * 1000.0);
    };
    const int status =
        tarnix::run_script_text(name, script, standard_output, standard_error, limits);
    printed.send();
    return run_result(reported, status);
}

// Runs the script at `path` in the module's own file system, which holds none of the
// caller's files: for a path that the caller could not read, this gives the very banner
// and report that the CLI gives for it. Output and result as for `run`.
val run_file(const std::string& path, val on_output) {
    streamed_output printed(std::move(on_output));
    std::string reported;
    tarnix::output standard_output([&printed](std::string_view text) { printed.take(text); });
    tarnix::output standard_error(reported);
    const std::string paths[] = {path};
    const int status = tarnix::run_scripts(paths, standard_output, standard_error);
    printed.send();
    return run_result(reported, status);
}

// Enough for any script that ends within a few seconds; a longer one gets no mark.
constexpr std::uint64_t dry_run_step_limit = 200'000'000;

val error_mark(int file_line, const std::string& message) {
    val mark = val::object();
    mark.set("line", file_line);
    mark.set("message", bytes_of(message));
    return mark;
}

// The file line of the script's first error and its message, or null when it has
// none: found by a dry run that prints nothing and does not pause.
val first_error(const std::string& script) {
    tarnix::run_limits dry_run;
    dry_run.pause = [](int) {};
    dry_run.step_limit = dry_run_step_limit;
    tarnix::interpreter interpreter(tarnix::interpreter::script_text{script},
                                    tarnix::interpreter_options{dry_run, nullptr});
    try {
        interpreter.parse();
        if (interpreter.nuke_seen() && !interpreter.may_fail_when_run()) {
            return val::null();
        }
        tarnix::output discarded(tarnix::output::discard_tag{});
        interpreter.run(discarded);
    } catch (const tarnix::interpreter_exception& error) {
        return error_mark(interpreter.error_file_line(), error.message());
    }
    return val::null();
}

}  // namespace

EMSCRIPTEN_BINDINGS(tarnix) {
    emscripten::function("run", &run);
    emscripten::function("runFile", &run_file);
    emscripten::function("firstError", &first_error);
}
