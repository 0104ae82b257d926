// The playground's module: the interpreter's core compiled to WebAssembly, driven only
// through its API. Scripts come in as bytes (a Uint8Array) and what they print goes out
// as bytes, so that NUL, CR and bytes that are not UTF-8 pass through as the CLI
// writes them.
#include <emscripten/bind.h>
#include <emscripten/emscripten.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnix/analysis.h"
#include "tarnix/driver.h"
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

// JSON crosses into JavaScript in one piece: one call and one JSON.parse are far
// cheaper than an object built field by field through the binding. Texts go as their
// bytes; the page's decoder turns bytes that are not UTF-8 into replacement characters.
void append_json_text(std::string& json, std::string_view text) {
    json += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            constexpr char hex[] = "0123456789abcdef";
            json += "\\u00";
            json += hex[static_cast<unsigned char>(c) >> 4];
            json += hex[c & 0xf];
        } else {
            json += c;
        }
    }
    json += '"';
}

// At most `limit` bytes of `text`, cut before a UTF-8 sequence rather than inside one:
// a line's note or a hover over a megabyte of printed text shows its start.
std::string shortened(std::string text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text + "…";
}

// How often the run executes a line, as its note says it; empty for the usual once.
std::string runs_text(std::uint32_t runs, bool ran_out) {
    if (ran_out) {
        return runs == 0 ? "not reached while counting"
                         : "runs at least " + std::to_string(runs) + " times";
    }
    if (runs == 0) {
        return "never runs";
    }
    return runs == 1 ? std::string() : "runs " + std::to_string(runs) + " times";
}

// The analysis of the script in the editor, kept for the questions the page asks about
// it while it is current: what each line in view does, and what a hover shows. Positions
// are byte columns of 1-based file lines.
class page_analysis {
  public:
    // `disabled`: an array of the names of findings to leave out.
    page_analysis(const std::string& script, const val& disabled)
        : text(script),
          result(text,
                 tarnix::analysis_options{emscripten::vecFromJSArray<std::string>(disabled)}) {}

    page_analysis(const page_analysis&) = delete;
    page_analysis& operator=(const page_analysis&) = delete;

    // { counted, ranOut, findings: [{ line, from, to, severity, name, message }] } as
    // JSON bytes.
    val summary() const {
        std::string json = "{\"counted\":";
        json += result.executions_counted() ? "true" : "false";
        json += ",\"ranOut\":";
        json += result.budget_ran_out() ? "true" : "false";
        json += ",\"findings\":[";
        bool first = true;
        for (const tarnix::finding& found : result.findings()) {
            const auto [from, to] = columns(found.file_line, found.span);
            json += first ? "{\"line\":" : ",{\"line\":";
            first = false;
            json += std::to_string(found.file_line) + ",\"from\":" + std::to_string(from) +
                    ",\"to\":" + std::to_string(to) + ",\"severity\":";
            append_json_text(json, tarnix::severity_name(found.level));
            json += ",\"name\":";
            append_json_text(json, found.name);
            json += ",\"message\":";
            append_json_text(json, shortened(found.message, longest_hover));
            json += '}';
        }
        json += "]}";
        return bytes_of(json);
    }

    // [{ line, text, never }] for the file lines first to last that have something to
    // say, as JSON bytes: what the line's command did, as its hover says it, how often
    // it runs, and whether its command never does. For a CHECK or CHECKFAIL line it is
    // the guarded command's.
    val notes(int first, int last) const {
        std::string json = "[";
        const int end = std::min(last, result.file_line_count());
        for (int file_line = std::max(first, 1); file_line <= end; ++file_line) {
            const std::span<const tarnix::line_facts> commands = result.facts_on(file_line);
            if (commands.empty()) {
                continue;
            }
            std::string note = outcome(commands.back());
            const std::uint32_t runs = result.runs_of_line(file_line);
            if (result.executions_counted()) {
                const std::string how_often = runs_text(runs, result.budget_ran_out());
                note += note.empty() || how_often.empty() ? how_often : " · " + how_often;
            }
            if (note.empty()) {
                continue;
            }
            json += json.size() == 1 ? "{\"line\":" : ",{\"line\":";
            json += std::to_string(file_line) + ",\"text\":";
            append_json_text(json, shortened(note, longest_note));
            // A guarded command that its CHECK skips is as idle as a line never reached.
            json += ",\"never\":";
            json += result.executions_counted() && commands.back().runs == 0 ? "true}" : "false}";
        }
        json += ']';
        return bytes_of(json);
    }

    // { text, from, to } for the hover at byte `column` of `file_line`, or null.
    val hover(int file_line, int column) const {
        if (file_line < 1 || file_line > result.file_line_count() || column < 0) {
            return val::null();
        }
        const std::uint32_t offset =
            result.line_start(file_line) +
            static_cast<std::uint32_t>(std::min<std::size_t>(
                static_cast<std::size_t>(column), result.file_line_text(file_line).size()));
        const std::optional<tarnix::hover_text> found = tarnix::hover(result, offset);
        if (!found) {
            return val::null();
        }
        const auto [from, to] = columns(file_line, found->span);
        val answer = val::object();
        answer.set("text", bytes_of(shortened(found->text, longest_hover)));
        answer.set("from", from);
        answer.set("to", to);
        return answer;
    }

  private:
    static constexpr std::size_t longest_note = 200;
    static constexpr std::size_t longest_hover = 4096;

    // A span as byte columns of `file_line`, kept within the line.
    std::pair<std::uint32_t, std::uint32_t> columns(int file_line, tarnix::byte_span span) const {
        if (file_line < 1 || file_line > result.file_line_count()) {
            return {0, 0};
        }
        const std::uint32_t start = result.line_start(file_line);
        const auto length = static_cast<std::uint32_t>(result.file_line_text(file_line).size());
        const auto column = [&](std::uint32_t offset) {
            return std::min(offset < start ? 0 : offset - start, length);
        };
        return {column(span.begin), column(span.end)};
    }

    // What the hover of a command says beyond the command's description, in one line.
    std::string outcome(const tarnix::line_facts& facts) const {
        const std::optional<tarnix::hover_text> found = tarnix::hover(result, facts.word.begin);
        if (!found) {
            return {};
        }
        std::string said;
        const std::string_view text = found->text;
        for (std::size_t start = text.find('\n'); start != std::string_view::npos;) {
            const std::size_t end = text.find('\n', start + 1);
            said += said.empty() ? "" : " ";
            said += text.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
            start = end;
        }
        return said;
    }

    std::string text;
    tarnix::analysis result;
};

}  // namespace

EMSCRIPTEN_BINDINGS(tarnix) {
    emscripten::function("run", &run);
    emscripten::function("runFile", &run_file);
    emscripten::class_<page_analysis>("Analysis")
        .constructor<const std::string&, const val&>()
        .function("summary", &page_analysis::summary)
        .function("notes", &page_analysis::notes)
        .function("hover", &page_analysis::hover);
}
