#include "lsp/text_lines.h"

#include <algorithm>
#include <cstring>

#include "tarnix/utf8.h"

namespace tarnix::lsp {

namespace {

// Whether a line ends just after byte `at`: at a LF, or at a CR that no LF follows.
bool ends_line(std::string_view text, std::size_t at) {
    return text[at] == '\n' ||
           (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'));
}

// The first `c` in [from, to), or `to`.
std::size_t find_byte(std::string_view text, std::size_t from, std::size_t to, char c) {
    const void* found = std::memchr(text.data() + from, c, to - from);
    return found == nullptr
               ? to
               : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

// Appends the start of each line that a line end in [from, to) begins. The bytes are
// searched for LF and CR apart, each many bytes at a time, since a whole text is read
// on every open and whole change.
void add_starts(std::string_view text, std::size_t from, std::size_t to,
                std::vector<std::uint32_t>& starts) {
    std::size_t next_lf = find_byte(text, from, to, '\n');
    std::size_t next_cr = find_byte(text, from, to, '\r');
    while (next_lf < to || next_cr < to) {
        const std::size_t at = std::min(next_lf, next_cr);
        if (ends_line(text, at)) {
            starts.push_back(static_cast<std::uint32_t>(at + 1));
        }
        if (at == next_lf) {
            next_lf = find_byte(text, at + 1, to, '\n');
        } else {
            next_cr = find_byte(text, at + 1, to, '\r');
        }
    }
}

bool inside_crlf(std::string_view text, std::uint32_t offset) {
    return offset > 0 && offset < text.size() && text[offset - 1] == '\r' && text[offset] == '\n';
}

}  // namespace

text_lines::text_lines(std::string_view text) {
    starts.push_back(0);
    add_starts(text, 0, text.size(), starts);
}

std::uint32_t text_lines::content_end(std::string_view text, int line) const {
    if (line + 1 >= count()) {
        return static_cast<std::uint32_t>(text.size());
    }
    std::uint32_t end = start(line + 1) - 1;
    if (text[end] == '\n' && end > start(line) && text[end - 1] == '\r') {
        --end;
    }
    return end;
}

position text_lines::position_of(std::string_view text, std::uint32_t offset) const {
    offset = std::min(offset, static_cast<std::uint32_t>(text.size()));
    const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
    const int line = static_cast<int>(after - starts.begin()) - 1;
    const std::uint32_t line_start = start(line);
    const std::uint32_t end = std::min(offset, content_end(text, line));
    return {line, static_cast<int>(utf16_units_before(text.substr(line_start, end - line_start),
                                                      end - line_start))};
}

std::optional<std::uint32_t> text_lines::offset_of(std::string_view text, position at) const {
    if (at.line < 0 || at.line >= count() || at.character < 0) {
        return std::nullopt;
    }
    const std::uint32_t line_start = start(at.line);
    const std::string_view line = text.substr(line_start, content_end(text, at.line) - line_start);
    return line_start + static_cast<std::uint32_t>(
                            byte_offset_of_utf16(line, static_cast<std::size_t>(at.character)));
}

std::uint32_t text_lines::offset_at_or_end(std::string_view text, position at) const {
    return offset_of(text, at).value_or(static_cast<std::uint32_t>(text.size()));
}

text_lines::widened text_lines::whole_line_ends(std::string_view text, std::uint32_t begin,
                                                std::uint32_t end) {
    return {inside_crlf(text, begin) ? begin - 1 : begin, inside_crlf(text, end) ? end + 1 : end};
}

void text_lines::update(std::string_view text, std::uint32_t begin, std::uint32_t removed,
                        std::uint32_t inserted) {
    // A line end just before the edit may have joined with its first byte (CR, then an
    // inserted LF) or parted from it, so the scan starts one byte early. Line ends after
    // the edit are what they were: a CR's fate hangs on the byte after it.
    // The first line always starts at 0; starts before `begin` stay.
    const auto first_changed = std::lower_bound(starts.begin() + 1, starts.end(), begin);
    const auto first_kept = std::upper_bound(first_changed, starts.end(), begin + removed);
    std::vector<std::uint32_t> found;
    add_starts(text, begin > 0 ? begin - 1 : 0, begin + inserted, found);
    const std::int64_t shift = static_cast<std::int64_t>(inserted) - removed;
    for (auto kept = first_kept; kept != starts.end(); ++kept) {
        *kept = static_cast<std::uint32_t>(*kept + shift);
    }
    const auto at = starts.erase(first_changed, first_kept);
    starts.insert(at, found.begin(), found.end());
}

}  // namespace tarnix::lsp
