/*
 * Checks that a reformatted script still behaves as written, and drops the edits that change it.
 * The candidate text is built by splicing replacements into the original, analysed anew, and
 * compared with the original analysis: first error and run totals, then command by command. When
 * the comparison fails, a binary search over prefixes of the edit list finds one edit to drop, and
 * the check starts again with the rest.
 */
#include "format_proof.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace tarnix {

namespace {

bool same_error(const std::optional<script_error>& a, const std::optional<script_error>& b) {
    if (!a || !b) {
        // With either error absent, the two agree only if both are; past this point both can be
        // dereferenced.
        return !a && !b;
    }
    return a->kind == b->kind && a->message == b->message && a->line_number == b->line_number &&
           a->file_line == b->file_line && a->at_run_time == b->at_run_time;
}

// The index a view names, for comparing across analyses; one past any index for none.
std::uint64_t index_of(const std::optional<command_view>& view) {
    return view ? view->index() : std::uint64_t{1} << 32;
}

// Bit for bit: a NaN is the same NaN, and -0 is not 0.
bool same_bits(double a, double b) {
    std::uint64_t a_bits = 0;
    std::uint64_t b_bits = 0;
    std::memcpy(&a_bits, &a, sizeof a);
    std::memcpy(&b_bits, &b, sizeof b);
    return a_bits == b_bits;
}

// Each text is looked up through its own analysis, since layout changes move byte offsets and
// equal text may sit at different spans.
bool same_value(const analysis& a, const held_value& x, const analysis& b, const held_value& y) {
    if (x.index() != y.index()) {
        return false;
    }
    if (const int* number = std::get_if<int>(&x)) {
        return *number == std::get<int>(y);
    }
    if (const double* number = std::get_if<double>(&x)) {
        return same_bits(*number, std::get<double>(y));
    }
    if (const byte_span* text = std::get_if<byte_span>(&x)) {
        return a.text_of(*text) == b.text_of(std::get<byte_span>(y));
    }
    // Any other alternative counts as equal once the indices match, so a new one that carries data
    // needs its own branch above.
    return true;
}

// The sizes must match first, because the loop bounds only `x` while it also steps through `y`.
bool same_reads(const command_reads& x, const command_reads& y) {
    if (x.size() != y.size()) {
        return false;
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        const variable_read& one = *(x.begin() + i);
        const variable_read& other = *(y.begin() + i);
        if (one.role != other.role || one.declaration != other.declaration) {
            return false;
        }
    }
    return true;
}

bool same_command(const analysis& a, command_view x, const analysis& b, command_view y) {
    return x.kind() == y.kind() && x.guarded() == y.guarded() && x.file_line() == y.file_line() &&
           a.text_of(x.name()) == b.text_of(y.name()) &&
           index_of(x.declaration()) == index_of(y.declaration()) &&
           same_reads(x.reads(), y.reads()) && same_value(a, x.value(), b, y.value()) &&
           x.printed() == y.printed() && x.pause_seconds() == y.pause_seconds() &&
           x.loop_count() == y.loop_count() && x.condition_held() == y.condition_held() &&
           x.guard_lets_run() == y.guard_lets_run() &&
           index_of(x.target()) == index_of(y.target()) && x.runs() == y.runs();
}

}  // namespace

bool same_behaviour(const analysis& a, const analysis& b) {
    // Equal command counts are settled here, which keeps `theirs[i++]` below within range.
    if (!same_error(a.error(), b.error()) || a.executions_counted() != b.executions_counted() ||
        a.budget_ran_out() != b.budget_ran_out() || a.commands().size() != b.commands().size()) {
        return false;
    }
    const command_range theirs = b.commands();
    std::size_t i = 0;
    for (const command_view each : a.commands()) {
        if (!same_command(a, each, b, theirs[i++])) {
            return false;
        }
    }
    return true;
}

std::string with_edits(std::string_view text, std::span<const text_edit> edits) {
    std::string made;
    made.reserve(text.size());
    std::size_t copied = 0;
    for (const text_edit& edit : edits) {
        // An edit that began before `copied` would wrap this unsigned count, hence the need for
        // ordered, separate edits.
        made.append(text.substr(copied, edit.range.begin - copied));
        made.append(edit.replacement);
        copied = edit.range.end;
    }
    made.append(text.substr(copied));
    return made;
}

std::vector<text_edit> proved_edits(const analysis& as_written, std::vector<text_edit> proposed) {
    // Tries only the first `edits_made` edits. Their ranges refer to the original text, so erasing
    // one leaves the others' offsets valid.
    const auto proves = [&](std::size_t edits_made) {
        const std::span<const text_edit> made(proposed.data(), edits_made);
        return same_behaviour(as_written,
                              analysis(with_edits(as_written.text(), made), proof_options));
    };
    // With none of the edits made the text is the one written, so the proof holds; a
    // search between none and all finds an edit with which it stops holding.
    while (!proposed.empty() && !proves(proposed.size())) {
        std::size_t holds = 0;
        std::size_t fails = proposed.size();
        // The first `holds` edits pass and the first `fails` do not. With five edits where the
        // third breaks the proof, the pair goes 0,5 to 2,5 to 2,3, and index 2 is erased.
        while (fails - holds > 1) {
            const std::size_t middle = holds + (fails - holds) / 2;
            (proves(middle) ? holds : fails) = middle;
        }
        proposed.erase(proposed.begin() + static_cast<std::ptrdiff_t>(holds));
    }
    return proposed;
}

}  // namespace tarnix
