// The playground's module: the interpreter's core compiled to WebAssembly, driven only
// through its API. Scripts come in as bytes and what they print goes out as bytes, so
// that NUL, CR and bytes that are not UTF-8 pass through as the CLI writes them. The
// functions here take pointers into the module's memory; web/module_api.js wraps them
// for JavaScript, and everything they give back goes out through the two hooks below.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tarnix/analysis.h"
#include "tarnix/driver.h"
#include "tarnix/hover.h"
#include "tarnix/output.h"
#include "tarnix/stepped_run.h"
#include "tarnix/utf8.h"

// STUN waits its pause in wall time. The module runs in a Web Worker (or under Node),
// where a blocking wait stops only this script; Atomics.wait sleeps where shared memory
// is offered, and elsewhere the clock is watched.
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

// A chunk of what a script prints, as a view into the module's memory that lasts only
// for the call; and an answer (a run's standard error, an analysis's JSON), as a copy.
EM_JS(void, pass_output, (const char* bytes, std::size_t length),
      { Module.takeOutput(HEAPU8.subarray(bytes, bytes + (length >>> 0))); });
EM_JS(void, pass_answer, (const char* bytes, std::size_t length),
      { Module.takeAnswer(HEAPU8.slice(bytes, bytes + (length >>> 0))); });

namespace {

void answer(std::string_view bytes) {
    pass_answer(bytes.data(), bytes.size());
}

// Passes what a script prints on to JavaScript as the script goes: at once while texts come slowly,
// gathered while they come fast, so that a loop printing millions of lines sends a few chunks a
// frame rather than one a line, and nothing holds more than a chunk of it.
class streamed_output {
  public:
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
            pass_output(pending.data(), pending.size());
            pending.clear();
        }
    }

  private:
    static constexpr double window_milliseconds = 16;
    static constexpr int sends_per_window = 16;
    static constexpr std::size_t chunk_bytes = 1 << 20;

    std::string pending;
    double window_start = 0;
    int sent_in_window = 0;
};

}  // namespace

// Runs the `script_length` bytes at `script` as a file called `name` would run, and
// returns the exit status. What it prints goes out as it comes; a STUN passes on what
// was printed before it starts to wait. Standard error is the answer.
extern "C" EMSCRIPTEN_KEEPALIVE int tarnix_run(const char* name, std::size_t name_length,
                                               const char* script, std::size_t script_length) {
    streamed_output printed;
    std::string reported;
    tarnix::output standard_output([&printed](std::string_view text) { printed.take(text); });
    tarnix::output standard_error(reported);
    tarnix::run_limits limits;
    limits.pause = [&printed](int seconds) {
        if (seconds == 0) {
            return;
        }
        printed.send();
        wait_wall_milliseconds(seconds * 1000.0);
    };
    const int status = tarnix::run_script_text(std::string_view(name, name_length),
                                               std::string_view(script, script_length),
                                               standard_output, standard_error, limits);
    printed.send();
    answer(reported);
    return status;
}

// Runs the script at `path`: the module has no file system (its link leaves it out),
// so no path opens, and this gives the very banner, report and status that the CLI gives
// for a path it cannot read, whose message is the error's text followed by the path. A
// run of files would cost the download a second copy of the driver and the file reader.
// Output, answer and status as for tarnix_run.
extern "C" EMSCRIPTEN_KEEPALIVE int tarnix_run_file(const char* path, std::size_t path_length) {
    const std::string_view file(path, path_length);
    const std::string announced = tarnix::banner(file);
    pass_output(announced.data(), announced.size());
    std::string message(tarnix::error_text(tarnix::error_kind::cannot_open_file));
    answer(tarnix::error_report(message.append(file), file));
    return 1;
}

namespace {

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

// At most `limit` bytes of `text`, cut between characters: a line's note or a hover
// over a megabyte of printed text shows its start.
std::string shortened(std::string text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    text.resize(tarnix::cut_at_character(text, limit).size());
    return text + "…";
}

// The analysis of the script in the editor, kept for the questions the page asks about
// it while it is current: what each line in view does, and what a hover shows. Positions
// are columns of 1-based file lines in UTF-16 units, as the page's editor counts them.
class page_analysis {
  public:
    page_analysis(std::string_view script, const tarnix::analysis_options& options)
        : result(script, options) {}

    page_analysis(const page_analysis&) = delete;
    page_analysis& operator=(const page_analysis&) = delete;

    // { counted, ranOut, findings: [{ line, from, to, severity, name, message }] } as
    // JSON.
    std::string summary() const {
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
        return json;
    }

    // [{ line, text, never }] for the file lines first to last that have something to
    // say, as JSON: what the line's command did, as its hover says it, how often
    // it runs, and whether its command never does. For a CHECK or CHECKFAIL line it is
    // the guarded command's.
    std::string notes(int first, int last) const {
        std::string json = "[";
        const int end = std::min(last, result.file_line_count());
        for (int file_line = std::max(first, 1); file_line <= end; ++file_line) {
            const tarnix::command_range commands = result.commands_on(file_line);
            if (commands.empty()) {
                continue;
            }
            std::string note = said_in_one_line(tarnix::hover_of_command(result, commands.back()));
            const std::string how_often = tarnix::runs_text(result, file_line);
            note += note.empty() || how_often.empty() ? how_often : " · " + how_often;
            if (note.empty()) {
                continue;
            }
            json += json.size() == 1 ? "{\"line\":" : ",{\"line\":";
            json += std::to_string(file_line) + ",\"text\":";
            append_json_text(json, shortened(note, longest_note));
            // A guarded command that its CHECK skips is as idle as a line never reached.
            json += ",\"never\":";
            json += result.executions_counted() && commands.back().runs() == 0 ? "true}" : "false}";
        }
        json += ']';
        return json;
    }

    // { text, from, to } for the hover at `column` of `file_line`, or null, as JSON.
    std::string hover(int file_line, int column) const {
        if (file_line < 1 || file_line > result.file_line_count() || column < 0) {
            return "null";
        }
        const std::uint32_t offset =
            result.line_start(file_line) +
            static_cast<std::uint32_t>(tarnix::byte_offset_of_utf16(
                result.file_line_text(file_line), static_cast<std::size_t>(column)));
        const std::optional<tarnix::hover_info> found = tarnix::hover(result, offset);
        if (!found) {
            return "null";
        }
        const auto [from, to] = columns(file_line, found->span);
        std::string json = "{\"text\":";
        append_json_text(json, shortened(tarnix::present(*found), longest_hover));
        json += ",\"from\":" + std::to_string(from) + ",\"to\":" + std::to_string(to) + '}';
        return json;
    }

  private:
    static constexpr std::size_t longest_note = 200;
    static constexpr std::size_t longest_hover = 4096;

    // A span as columns of `file_line`, kept within the line.
    std::pair<std::size_t, std::size_t> columns(int file_line, tarnix::byte_span span) const {
        if (file_line < 1 || file_line > result.file_line_count()) {
            return {0, 0};
        }
        const std::uint32_t start = result.line_start(file_line);
        const std::string_view line = result.file_line_text(file_line);
        const auto column = [&](std::uint32_t offset) {
            return tarnix::utf16_units_before(line, offset < start ? 0 : offset - start);
        };
        return {column(span.begin), column(span.end)};
    }

    // What the hover of a command says beyond the command's description, in one line.
    static std::string said_in_one_line(const tarnix::command_hover& command) {
        std::string said = command.outcome;
        if (command.skipped_by_guard) {
            said.append(said.empty() ? "" : " ").append(tarnix::skipped_by_guard_text);
        }
        return said;
    }

    tarnix::analysis result;
};

}  // namespace

// The analysis of the `length` bytes at `text`, leaving out the findings whose names
// `disabled` lists, one a line; kept until tarnix_free_analysis.
extern "C" EMSCRIPTEN_KEEPALIVE page_analysis* tarnix_analyse(const char* text, std::size_t length,
                                                              const char* disabled,
                                                              std::size_t disabled_length) {
    tarnix::analysis_options options;
    const std::string_view names(disabled, disabled_length);
    for (std::size_t start = 0; start < names.size();) {
        const std::size_t end = std::min(names.find('\n', start), names.size());
        options.disabled.emplace_back(names.substr(start, end - start));
        start = end + 1;
    }
    return new page_analysis(std::string_view(text, length), options);
}

extern "C" EMSCRIPTEN_KEEPALIVE void tarnix_free_analysis(page_analysis* analysis) {
    delete analysis;
}

// The questions of page_analysis, each answered through the answer hook.
extern "C" EMSCRIPTEN_KEEPALIVE void tarnix_summary(const page_analysis* analysis) {
    answer(analysis->summary());
}
extern "C" EMSCRIPTEN_KEEPALIVE void tarnix_notes(const page_analysis* analysis, int first,
                                                  int last) {
    answer(analysis->notes(first, last));
}
extern "C" EMSCRIPTEN_KEEPALIVE void tarnix_hover(const page_analysis* analysis, int file_line,
                                                  int column) {
    answer(analysis->hover(file_line, column));
}

namespace {

// Where a stepped run stands, read by web/module_api.js from the module's memory: six
// 32-bit integers in this order.
struct step_state {
    std::int32_t line = 0;  // the file line of the command to run next; 0 once it stopped
    std::int32_t loop_counter = 0;
    std::int32_t pause_seconds = 0;  // the pause of the STUN just run, 0 for none
    std::int32_t ended = 0;          // 1 once a NUKE ran
    std::int32_t failed = 0;         // 1 once an error stopped the run, or kept it from starting
    std::int32_t error_line = 0;     // that error's file line
};

// The script in the editor run one command at a time, for the page's Step: the analysis
// keeps the program its parse made, and the stepped run goes through it. A STUN does not
// wait here: a step shows where the run goes, and says how long it would pause.
class page_stepper {
  public:
    page_stepper(std::string_view name, std::string_view script)
        : path(name),
          text(script),
          parsed(text, tarnix::analysis_options{.find_traps = false, .count_runs = false}),
          printed([](std::string_view bytes) { pass_output(bytes.data(), bytes.size()); }) {
        printed.write(tarnix::banner(path));
        if (const std::optional<tarnix::script_error>& error = parsed.error()) {
            fail(error->message, error->file_line);
        } else {
            run = std::make_unique<tarnix::stepped_run>(parsed);
            note_position();
        }
        printed.flush();
    }

    // Runs one command; what it prints goes out through the output hook.
    void step() {
        if (!run || at.line == 0) {
            return;
        }
        at.pause_seconds = 0;
        try {
            at.ended = run->step(printed, pause_hook, 1, {}) == tarnix::step_result::ended;
            note_position();
        } catch (const tarnix::script_failure& failure) {
            fail(failure.what(), failure.file_line());
        }
        printed.flush();
    }

    const step_state& state() const { return at; }
    // The report of the error that stopped the run, as the command line writes it to
    // standard error; empty while none did.
    const std::string& error_report() const { return report; }

  private:
    void note_position() {
        const tarnix::run_position& position = run->position();
        at.loop_counter = position.loop_counter;
        at.line = !at.ended && position.index < run->record_count()
                      ? parsed.commands()[position.index].file_line()
                      : 0;
    }

    void fail(std::string_view message, int file_line) {
        report = tarnix::error_report(message, path);
        at.line = 0;
        at.failed = 1;
        at.error_line = file_line;
    }

    std::string path;
    std::string text;
    tarnix::analysis parsed;
    std::unique_ptr<tarnix::stepped_run> run;
    tarnix::output printed;
    step_state at;
    std::string report;
    const tarnix::stepped_pause_function pause_hook = [this](int seconds) {
        at.pause_seconds = seconds;
        return true;
    };
};

}  // namespace

// A stepped run of the `script_length` bytes at `script` as a file called `name`; the
// banner goes out through the output hook. Kept until tarnix_free_stepper.
extern "C" EMSCRIPTEN_KEEPALIVE page_stepper* tarnix_stepper(const char* name,
                                                             std::size_t name_length,
                                                             const char* script,
                                                             std::size_t script_length) {
    return new page_stepper(std::string_view(name, name_length),
                            std::string_view(script, script_length));
}

extern "C" EMSCRIPTEN_KEEPALIVE void tarnix_free_stepper(page_stepper* stepper) {
    delete stepper;
}

// One step, its output through the output hook; where the run stands then, and the
// report of an error that stopped it, through the answer hook.
extern "C" EMSCRIPTEN_KEEPALIVE void tarnix_step(page_stepper* stepper) {
    stepper->step();
}
extern "C" EMSCRIPTEN_KEEPALIVE const step_state* tarnix_step_state(const page_stepper* stepper) {
    return &stepper->state();
}
extern "C" EMSCRIPTEN_KEEPALIVE void tarnix_step_report(const page_stepper* stepper) {
    answer(stepper->error_report());
}
