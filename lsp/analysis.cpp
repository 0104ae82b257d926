/*
 * Parses a script once with the core interpreter and keeps what the parse reports, so that later
 * questions about a line, a name or a value are plain lookups. The constructor does all the work:
 * a listener turns each parsed command into a record and files its names and values, and the first
 * failure, from the parse, a missing NUKE or a bounded dry run, becomes the error. The lookups by
 * line are binary searches, which need the records in file order, as the parse delivers them.
 * Nothing changes after construction, so the pointers handed out stay good as long as the object
 * lives.
 */
#include "analysis.h"

#include <algorithm>
#include <functional>

#include "error.h"
#include "interpreter.h"
#include "tarnix/output.h"
#include "text.h"

namespace tarnix::lsp {

namespace {

// Where `part` starts inside `whole`, when it is a view into it.
std::optional<std::size_t> offset_in(std::string_view whole, std::string_view part) {
    // std::less_equal orders pointers even into unrelated buffers, where the built-in comparison
    // promises no order; `part` may well lie in another buffer.
    const std::less_equal<const char*> at_most;
    if (part.data() == nullptr || !at_most(whole.data(), part.data()) ||
        !at_most(part.data() + part.size(), whole.data() + whole.size())) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(part.data() - whole.data());
}

// A text value is copied into a string because the histories outlive the interpreter, which is
// local to parse_and_check.
held_value copy_of(const variable_value& value) {
    if (const int* integer = std::get_if<int>(&value)) {
        return *integer;
    }
    if (const double* decimal = std::get_if<double>(&value)) {
        return *decimal;
    }
    return std::string(std::get<std::string_view>(value));
}

bool is_declaration(command kind) {
    return kind == command::simple || kind == command::decimal || kind == command::text;
}

}  // namespace

// Turns the facts of each parsed line into a command site, as the parse goes.
class script_analysis::recorder : public line_listener {
  public:
    explicit recorder(script_analysis& analysis) : analysis(analysis) {}

    // The interpreter's own copy of the text, which the facts' views lie in.
    void read_views_in(std::string_view script) { parsed_script = script; }

    void on_line(const parse_facts& facts) override {
        command_site site;
        site.line_number = facts.line_number;
        site.guarded = facts.guarded;
        site.kind = facts.kind;
        const int file_line = facts.file_line - 1;
        const std::string_view command_text = trimmed(facts.text);
        // Without a space, find gives npos and substr keeps the whole text, so a bare NUKE is its
        // own word.
        site.word = span_of(command_text.substr(0, command_text.find(' ')), file_line);
        // A command without a name borrows the word's span, so there is still a place to point at;
        // its name_text stays empty.
        site.name = facts.name.empty() ? site.word : span_of(facts.name, file_line);
        site.name_text = facts.name;
        site.printed = facts.printed;
        site.pause_seconds = facts.pause_seconds;
        site.condition_held = facts.condition_held;
        site.guarded_runs = facts.guarded_runs;
        site.loop_count = facts.loop_count;
        site.target_line = facts.target_line;
        // The maps keep indices rather than pointers, since a growing vector moves its elements.
        const std::size_t index = analysis.sites.size();
        analysis.sites.push_back(std::move(site));
        record_names(analysis.sites.back(), index, facts);
    }

  private:
    // A view into the parsed script as a span of its file line; the line's start when
    // it lies elsewhere.
    line_span span_of(std::string_view part, int file_line) const {
        // The line start comes from the analysis's text and the offset from the interpreter's
        // copy, so the two must agree byte for byte. A part of 3 bytes at offset 15, on a line
        // that starts at 10, gives the span 5 to 8.
        const std::size_t line_start = analysis.file_lines.start_of(file_line);
        const std::optional<std::size_t> offset = offset_in(parsed_script, part);
        if (!offset || *offset < line_start) {
            // The fallback still carries the file line, which the binary searches over the sites
            // depend on.
            return {file_line, 0, 0};
        }
        return {file_line, *offset - line_start, *offset - line_start + part.size()};
    }

    void record_names(const command_site& site, std::size_t index, const parse_facts& facts) {
        if (facts.value) {
            if (is_declaration(site.kind)) {
                // A declaration starts a fresh history, and its starting value is appended just
                // below. The kind is the variant's index, so variable_kind must list its
                // enumerators in the order of variable_value's alternatives.
                analysis.histories[site.name_text] = {
                    static_cast<variable_kind>(facts.value->index()), index, {}};
            }
            const auto found = analysis.histories.find(site.name_text);
            if (found != analysis.histories.end()) {
                // Values arrive in parse order, so their line numbers ascend, as the search in
                // variable_after requires.
                found->second.values.emplace_back(site.line_number, copy_of(*facts.value));
            }
        }
        if (site.kind == command::label) {
            // emplace leaves an existing entry alone, so the first of two equal names is kept.
            analysis.labels.emplace(site.name_text, index);
        } else if (site.kind == command::loop) {
            analysis.loops.emplace(site.name_text, index);
        }
    }

    script_analysis& analysis;
    std::string_view parsed_script;
};

// The index is built over `script`, so that member must stay declared before `file_lines`.
script_analysis::script_analysis(std::string text, const analysis_limits& limits)
    : script(std::move(text)), file_lines(script) {
    parse_and_check(limits);
}

void script_analysis::parse_and_check(const analysis_limits& limits) {
    interpreter_options options;
    // The default pause spins on the processor clock; an empty one keeps a STUN from holding up
    // the dry run.
    options.limits.pause = [](int) {};
    options.limits.step_limit = limits.dry_run_steps;
    sites.reserve(static_cast<std::size_t>(file_lines.line_count()));
    recorder facts_recorder(*this);
    options.listener = &facts_recorder;
    interpreter parsed(interpreter::script_text{script}, options);
    // This must come before the parse: until the recorder knows the interpreter's copy, no view
    // can be located in it and spans collapse to the line's start.
    facts_recorder.read_views_in(parsed.script());
    try {
        parsed.parse();
    } catch (const interpreter_exception& error) {
        // The sites recorded before the failing line stay, so lookups still work above the error.
        first_error = script_error{whole_line(parsed.error_file_line() - 1), error.message()};
        return;
    }
    if (!parsed.nuke_seen()) {
        first_error =
            script_error{end_of_file(), "Error: unexpected end of script.  No NUKE statement."};
        return;
    }
    // The dry run serves only to find an error, so it is skipped when the parse has ruled one out.
    if (!parsed.may_fail_when_run()) {
        return;
    }
    try {
        output discarded(output::discard_tag{});
        parsed.run(discarded);
    } catch (const interpreter_exception& error) {
        first_error = script_error{whole_line(parsed.error_file_line() - 1), error.message()};
    }
}

line_span script_analysis::whole_line(int file_line) const {
    const std::string_view line = file_lines.line(file_line);
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\r')) {
        --end;
    }
    // On a blank line `end` has dropped to 0, and min keeps `begin` from passing it. The line "
    // FIRE x " gives the span 2 to 8.
    const std::size_t begin = std::min(line.find_first_not_of(' '), end);
    return {file_line, begin, end};
}

// The end of the last line, not counting the empty one after a final newline.
line_span script_analysis::end_of_file() const {
    int last = file_lines.line_count() - 1;
    if (last > 0 && file_lines.line(last).empty()) {
        --last;
    }
    const std::size_t end = file_lines.line(last).size();
    return {last, end, end};
}

std::vector<const command_site*> script_analysis::commands_on(int file_line) const {
    auto first = std::lower_bound(
        sites.begin(), sites.end(), file_line,
        [](const command_site& site, int line) { return site.word.file_line < line; });
    std::vector<const command_site*> found;
    for (; first != sites.end() && first->word.file_line == file_line; ++first) {
        found.push_back(&*first);
    }
    return found;
}

const command_site* script_analysis::command_numbered(int line_number) const {
    // Line numbers count parsed commands, one each, from 1.
    if (line_number < 1 || static_cast<std::size_t>(line_number) > sites.size()) {
        return nullptr;
    }
    return &sites[static_cast<std::size_t>(line_number) - 1];
}

std::optional<script_analysis::variable_state> script_analysis::variable_after(
    std::string_view name, int file_line) const {
    const auto found = histories.find(std::string(name));
    if (found == histories.end()) {
        return std::nullopt;
    }
    const auto after_line = std::upper_bound(
        sites.begin(), sites.end(), file_line,
        [](int line, const command_site& site) { return line < site.word.file_line; });
    // Line numbers start at 1, so 0 lies before any value and the search below finds none.
    const int last_line_number = after_line == sites.begin() ? 0 : (after_line - 1)->line_number;
    const std::vector<std::pair<int, held_value>>& values = found->second.values;
    const auto after_value = std::upper_bound(
        values.begin(), values.end(), last_line_number,
        [](int line_number, const auto& entry) { return line_number < entry.first; });
    if (after_value == values.begin()) {
        return std::nullopt;
    }
    return variable_state{&found->second, &(after_value - 1)->second};
}

const command_site* script_analysis::label(std::string_view name) const {
    const auto found = labels.find(std::string(name));
    return found == labels.end() ? nullptr : &sites[found->second];
}

const command_site* script_analysis::loop(std::string_view name) const {
    const auto found = loops.find(std::string(name));
    return found == loops.end() ? nullptr : &sites[found->second];
}

}  // namespace tarnix::lsp
