// Fuzzing target: any bytes, taken as one script, go through reading, the parse pass and
// the run pass, and through the analysis that the tools ask (its dry run, its findings,
// hover at offsets spread over the text). A script error is an ordinary outcome; any
// other exception that escapes, every sanitizer report, a position the analysis gives
// outside the text, and a quick fix that does not hold (the script it mends stops at the
// same error, or gives the same finding again) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "interpreter.h"
#include "tarnix/analysis.h"
#include "tarnix/hover.h"
#include "tarnix/output.h"

namespace {

// Enough passes to take every loop through all its paths, few enough that no input
// keeps the fuzzer waiting.
constexpr std::uint64_t step_limit = 10000;

// A span must lie inside the text and run forwards.
void check_inside(tarnix::byte_span span, std::size_t size) {
    if (span.begin > span.end || span.end > size) {
        std::abort();
    }
}

// A fix must make the script go further, and its finding must not come back: same name,
// file line and message.
void check_fix(const tarnix::analysis& result, const tarnix::finding& fixed) {
    std::string mended(result.text());
    const std::vector<tarnix::text_edit>& edits = fixed.fix->edits;
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        if (edit != edits.rbegin() && edit->range.end > (edit - 1)->range.begin) {
            std::abort();  // edits stand in the order of the text and do not overlap
        }
        mended.replace(edit->range.begin, edit->range.size(), edit->replacement);
    }
    const tarnix::analysis after(mended);
    const std::optional<tarnix::script_error>& before = result.error();
    if (after.error()) {
        // A note's fix takes the script past the error or to another; a warning's brings no
        // new error, nor one further up (a run-time error comes after any parse error).
        const bool about_the_error = fixed.level == tarnix::severity::note;
        const bool same = before && after.error()->message == before->message &&
                          after.error()->file_line == before->file_line;
        const bool further_up = before && (after.error()->at_run_time == before->at_run_time
                                               ? after.error()->file_line < before->file_line
                                               : before->at_run_time);
        if (!before || (about_the_error && same) || (!about_the_error && further_up)) {
            std::abort();
        }
    }
    for (const tarnix::finding& each : after.findings()) {
        if (each.name == fixed.name && each.file_line == fixed.file_line &&
            each.message == fixed.message) {
            std::abort();
        }
    }
}

void analyse(std::string_view text) {
    const tarnix::analysis result(text);
    for (const tarnix::command_view facts : result.commands()) {
        check_inside(facts.word(), text.size());
        check_inside(facts.operand(), text.size());
        check_inside(facts.name(), text.size());
        (void)tarnix::command_outcome(result, facts);
    }
    for (const tarnix::finding& each : result.findings()) {
        check_inside(each.span, text.size());
        if (each.fix) {
            for (const tarnix::text_edit& edit : each.fix->edits) {
                check_inside(edit.range, text.size());
            }
            check_fix(result, each);
        }
        if (each.related) {
            check_inside(each.related->span, text.size());
        }
    }
    for (std::size_t offset = 0; offset <= text.size(); offset += 1 + text.size() / 16) {
        (void)tarnix::hover(result, static_cast<std::uint32_t>(offset));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tarnix::interpreter_options options;
    options.limits.pause = [](int) {};
    options.limits.step_limit = step_limit;
    tarnix::interpreter script(tarnix::interpreter::script_text{text}, options);
    tarnix::output discarded(tarnix::output::discard_tag{});
    try {
        script.parse();
        script.run(discarded);
    } catch (const tarnix::interpreter_exception&) {
        // The script's own report.
    }
    analyse(text);
    return 0;
}
