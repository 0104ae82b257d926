/*
 * Pairs the lines of two texts by index and prints the pairs that differ as unified diff hunks
 * with context. The texts are first split into views, then the indexes of differing pairs are
 * gathered, and nearby ones are merged into one hunk. The views point into the caller's text, so
 * both texts must outlive the call.
 */
#include "unified_diff.h"

#include <algorithm>
#include <vector>

namespace tarnix::fmt {

namespace {

constexpr std::size_t context_lines = 3;

struct text_lines {
    std::vector<std::string_view> lines;  // each without its newline
    bool ends_without_newline = false;

    explicit text_lines(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size()) {
            // With no newline left, find gives npos, which min cuts to the text's size; start then
            // passes the end and the loop stops. "a\nb" gives "a" and "b".
            const std::size_t newline = std::min(text.find('\n', start), text.size());
            lines.push_back(text.substr(start, newline - start));
            start = newline + 1;
        }
        ends_without_newline = !text.empty() && text.back() != '\n';
    }

    // The line as a diff shows it, after its mark.
    void add(std::string& diff, char mark, std::size_t index) const {
        diff += mark;
        diff += lines[index];
        diff += '\n';
        if (ends_without_newline && index + 1 == lines.size()) {
            diff += "\\ No newline at end of file\n";
        }
    }
};

// A hunk's range of lines as its header gives it: the first line counted from 1, and
// the count when it is not 1.
std::string range_of(std::size_t first, std::size_t count) {
    // range_of(4, 7) gives "5,7", and range_of(4, 1) just "5".
    std::string range = std::to_string(count == 0 ? first : first + 1);
    if (count != 1) {
        range += ',' + std::to_string(count);
    }
    return range;
}

}  // namespace

std::string unified_diff(std::string_view name, std::string_view before, std::string_view after) {
    const text_lines old_lines(before);
    const text_lines new_lines(after);
    const std::size_t count = std::min(old_lines.lines.size(), new_lines.lines.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < count; ++i) {
        if (old_lines.lines[i] != new_lines.lines[i]) {
            changed.push_back(i);
        }
    }
    if (changed.empty()) {
        return {};
    }
    std::string diff = "--- " + std::string(name) + "\n+++ " + std::string(name) + "\n";
    for (std::size_t next = 0; next < changed.size();) {
        // A hunk takes every change whose context touches the one before it.
        std::size_t last = next;
        // Changes at indexes 10 and 17 have six unchanged lines between them and share a hunk; at
        // 10 and 18 they don't, as the first ends before 14 and the second begins at 15.
        while (last + 1 < changed.size() &&
               changed[last + 1] - changed[last] - 1 <= 2 * context_lines) {
            ++last;
        }
        // The indexes are unsigned: taking 3 from a change at index 1 would wrap, so the smaller
        // value is taken and the hunk begins at 0.
        const std::size_t begin = changed[next] - std::min(changed[next], context_lines);
        const std::size_t end = std::min(count, changed[last] + 1 + context_lines);
        // One range serves both sides, since a hunk covers the same indexes in each text.
        const std::string range = range_of(begin, end - begin);
        diff += "@@ -" + range + " +" + range + " @@\n";
        for (std::size_t line = begin; line < end;) {
            if (old_lines.lines[line] == new_lines.lines[line]) {
                old_lines.add(diff, ' ', line++);
                continue;
            }
            // Adjacent changed lines go out as a block, all the old ones before the new ones.
            std::size_t run_end = line;
            while (run_end < end && old_lines.lines[run_end] != new_lines.lines[run_end]) {
                ++run_end;
            }
            for (std::size_t i = line; i < run_end; ++i) {
                old_lines.add(diff, '-', i);
            }
            for (std::size_t i = line; i < run_end; ++i) {
                new_lines.add(diff, '+', i);
            }
            line = run_end;
        }
        next = last + 1;
    }
    return diff;
}

}  // namespace tarnix::fmt
