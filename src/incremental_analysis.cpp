#include "tarnix/incremental.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "incremental_parse.h"
#include "padded_bytes.h"
#include "script_facts.h"
#include "script_reader.h"

namespace tarnix {

namespace {

// An edited text grows a little at a time: room for that, so that its bytes seldom move.
std::size_t room_for_edits(std::size_t size) {
    return size / 8 + (std::size_t{1} << 16);
}

}  // namespace

struct incremental_analysis::state {
    analysis_options options;
    // The analysis, none while the text waits to be parsed whole, and the parse that
    // edits it, made at the first edit after a whole parse: a text that is only ever
    // replaced whole never pays for it.
    std::unique_ptr<analysis> result;
    std::optional<incremental_parse> parse;
    padded_bytes waiting;
    bool finished = false;   // the parse's end is done for the text as it stands
    bool presented = false;  // and the findings made
    edit_counts counts;

    bool editable() {
        if (!parse && result) {
            parse.emplace(*result->parsed);
        }
        return parse.has_value();
    }

    void wait_for_whole_parse() {
        if (editable()) {
            counts.commands_parsed += parse->commands_parsed();
            waiting = parse->take_text();
            parse.reset();
            result.reset();
        }
    }
};

incremental_analysis::incremental_analysis(std::string text, const analysis_options& options)
    : held(std::make_unique<state>()) {
    held->options = options;
    replace_all(std::move(text));
}

incremental_analysis::incremental_analysis(incremental_analysis&&) noexcept = default;
incremental_analysis& incremental_analysis::operator=(incremental_analysis&&) noexcept = default;
incremental_analysis::~incremental_analysis() = default;

std::string_view incremental_analysis::text() const {
    return held->result ? held->result->text() : held->waiting.view();
}

void incremental_analysis::replace(std::uint32_t begin, std::uint32_t end,
                                   std::string_view replacement) {
    state& now = *held;
    const auto size = static_cast<std::uint32_t>(text().size());
    end = std::min(end, size);
    begin = std::min(begin, end);
    ++now.counts.edits;
    now.finished = now.presented = false;
    if (!now.editable()) {
        now.waiting.replace(begin, end - begin, replacement);
        return;
    }
    if (!now.parse->replace(begin, end, replacement)) {
        now.wait_for_whole_parse();
    }
}

void incremental_analysis::replace_all(std::string text) {
    state& now = *held;
    now.parse.reset();
    now.result.reset();
    now.waiting = padded_bytes::copy_of(text, room_for_edits(text.size()));
    std::string().swap(text);  // the caller's copy goes before the parse needs room
    now.finished = now.presented = false;
}

void incremental_analysis::set_options(const analysis_options& options) {
    state& now = *held;
    const bool parse_differs = options.keep_values != now.options.keep_values ||
                               options.count_runs != now.options.count_runs;
    now.options = options;
    if (parse_differs) {
        now.wait_for_whole_parse();
        now.finished = false;
    }
    now.presented = false;
}

const analysis& incremental_analysis::current() {
    state& now = *held;
    if (!now.result) {
        script_facts::options wanted = script_facts::options_of(now.options);
        wanted.read_as_file = false;  // the text is taken as it is given
        now.result = std::unique_ptr<analysis>(
            new analysis(script_facts::of_bytes(std::move(now.waiting), wanted), now.options));
        ++now.counts.whole_parses;
        now.finished = now.presented = true;
    }
    if (!now.finished) {
        if (!now.parse->finish()) {
            now.wait_for_whole_parse();
            return current();
        }
        now.finished = true;
    }
    if (!now.presented) {
        now.result->present(now.options);
        now.presented = true;
    }
    return *now.result;
}

incremental_analysis::edit_counts incremental_analysis::counts() const {
    edit_counts counted = held->counts;
    if (held->parse) {
        counted.commands_parsed += held->parse->commands_parsed();
    }
    return counted;
}

std::string with_crlf_as_lf(std::string_view text) {
    std::string read(text);
    read.resize(join_crlf_line_ends(read.data(), read.size()));
    return read;
}

}  // namespace tarnix
