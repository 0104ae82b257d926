/*
 * Keeps one text in two coordinate systems: the client's bytes, which protocol positions refer to,
 * and the text as the analysis reads it, where a CR LF may count as a single LF. Positions coming
 * in go through the protocol's lines to a client offset and then down to a read offset; offsets
 * going out take the reverse path. Each change must bring the text, the analysis, the lines and
 * the table of dropped CRs into step before the next conversion. When the text is read as written
 * that table stays empty, so both conversions return their argument.
 */
#include "lsp/document.h"

#include <algorithm>
#include <utility>

namespace tarnix::lsp {

namespace {

std::string read_as(line_end_reading reading, std::string text) {
    return reading == line_end_reading::crlf_as_lf ? with_crlf_as_lf(text) : std::move(text);
}

}  // namespace

// Members are initialised in the order the class declares them, so `client_text` copies `text`
// before `checked` moves from it; swapping those two declarations would leave the copy to a
// moved-from string.
document::document(std::string text, line_end_reading reading, const analysis_options& options)
    : reading(reading),
      client_text(reading == line_end_reading::crlf_as_lf ? text : std::string()),
      checked(read_as(reading, std::move(text)), options) {
    read_again();
}

std::string_view document::text() const {
    return reading == line_end_reading::crlf_as_lf ? std::string_view(client_text) : checked.text();
}

void document::replace(std::string text) {
    if (reading == line_end_reading::crlf_as_lf) {
        client_text = text;
    }
    checked.replace_all(read_as(reading, std::move(text)));
    // The old line table describes the replaced text; the next position asked for builds a new
    // one.
    lines.reset();
    read_again();
}

void document::apply(range replaced, std::string_view replacement) {
    const std::string_view before = text();
    // This call also makes sure `lines` holds a value, built from the text before the edit, which
    // the update at the end relies on.
    const std::uint32_t end = protocol_lines().offset_at_or_end(before, replaced.end);
    const std::uint32_t begin =
        std::min(protocol_lines().offset_at_or_end(before, replaced.start), end);
    if (reading == line_end_reading::as_written) {
        checked.replace(begin, end, replacement);
    } else {
        // The lines the edit touches, read again whole: a CR LF that the edit makes or
        // parts lies inside them.
        const std::size_t line_start = before.rfind('\n', begin == 0 ? 0 : begin - 1);
        // The search starts before `begin` so that a LF at `begin` itself is not taken for the
        // line's start: in "a\nb" with `begin` 1, `from` is 0, not 2.
        const std::uint32_t from = begin == 0 || line_start == std::string_view::npos
                                       ? 0
                                       : static_cast<std::uint32_t>(line_start + 1);
        const std::size_t line_end = before.find('\n', end);
        const auto to = static_cast<std::uint32_t>(
            line_end == std::string_view::npos ? before.size() : line_end + 1);
        // Both offsets are mapped while the table of dropped CRs still matches the old text. Once
        // `client_text` is edited, `before` must not be read.
        const std::uint32_t read_from = read_offset(from);
        const std::uint32_t read_to = read_offset(to);
        client_text.replace(begin, end - begin, replacement);
        const std::size_t edited_to = to + replacement.size() - (end - begin);
        checked.replace(
            read_from, read_to,
            with_crlf_as_lf(std::string_view(client_text).substr(from, edited_to - from)));
    }
    lines->update(text(), begin, end - begin, static_cast<std::uint32_t>(replacement.size()));
    read_again();
}

// Made when a position is first asked for: a whole-text change whose diagnostics need no
// position (a clean script) never pays for them.
const text_lines& document::protocol_lines() const {
    if (!lines) {
        lines.emplace(text());
    }
    return *lines;
}

void document::read_again() {
    if (reading == line_end_reading::as_written) {
        return;
    }
    joined_line_ends.clear();
    for (std::size_t at = client_text.find("\r\n"); at != std::string::npos;
         at = client_text.find("\r\n", at + 2)) {
        // Earlier CRs are already gone from the read text, so their count is subtracted:
        // "a\r\nb\r\nc" has CRs at 1 and 4, which gives 1 and 3.
        joined_line_ends.push_back(static_cast<std::uint32_t>(at - joined_line_ends.size()));
    }
}

// A LF of the read text whose CR was dropped stands for the CR LF, so its offset is
// the CR's: the end of its line's own text.
std::uint32_t document::client_offset(std::uint32_t read_offset) const {
    const auto dropped_before =
        std::lower_bound(joined_line_ends.begin(), joined_line_ends.end(), read_offset) -
        joined_line_ends.begin();
    return read_offset + static_cast<std::uint32_t>(dropped_before);
}

std::uint32_t document::read_offset(std::uint32_t client_offset) const {
    // The CR dropped for the i-th joined line end stood at its LF's offset plus i.
    std::size_t low = 0;
    std::size_t high = joined_line_ends.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        // The sum is the CR's client offset and rises with the index, so the search counts the CRs
        // before `client_offset`. With CRs at 1 and 4, client offset 3 maps to 2, and offset 2,
        // between CR and LF, maps to 1 just as the CR does.
        if (joined_line_ends[middle] + middle < client_offset) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return client_offset - static_cast<std::uint32_t>(low);
}

position document::position_of(std::uint32_t offset) const {
    return protocol_lines().position_of(text(), client_offset(offset));
}

int document::line_length(int line) const {
    return protocol_lines()
        .position_of(text(), protocol_lines().content_end(text(), line))
        .character;
}

std::optional<std::uint32_t> document::offset_of(position at) const {
    const std::optional<std::uint32_t> offset = protocol_lines().offset_of(text(), at);
    if (!offset) {
        return std::nullopt;
    }
    return read_offset(*offset);
}

std::uint32_t document::offset_at_or_end(position at) const {
    return read_offset(protocol_lines().offset_at_or_end(text(), at));
}

text_edit_in_positions document::edit_of(std::uint32_t begin, std::uint32_t end,
                                         std::string_view replacement) const {
    return edit_of_client_bytes(client_offset(begin), client_offset(end), replacement);
}

text_edit_in_positions document::edit_of_client_bytes(std::uint32_t client_begin,
                                                      std::uint32_t client_end,
                                                      std::string_view replacement) const {
    const std::string_view client = text();
    const text_lines::widened whole = text_lines::whole_line_ends(client, client_begin, client_end);
    // Client bytes taken in by the widening are put back around the replacement: removing only the
    // CR of "a\r\nb" replaces both bytes of the line end by "\n".
    std::string new_text(client.substr(whole.begin, client_begin - whole.begin));
    new_text.append(replacement).append(client.substr(client_end, whole.end - client_end));
    return {{protocol_lines().position_of(client, whole.begin),
             protocol_lines().position_of(client, whole.end)},
            std::move(new_text)};
}

}  // namespace tarnix::lsp
