// An open document: the client's text, kept in step with its changes, its analysis,
// which follows each change (tarnix/incremental.h) and holds the text, and the
// protocol's lines over it. The analysis reads the text as this platform's `tarnix`
// reads a file: on Windows each CR LF is one line end, so the analysis holds the text
// without those CRs, the document the client's own beside it, and the analysis's
// offsets map back to the client's bytes here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/text_lines.h"
#include "tarnix/incremental.h"

namespace tarnix::lsp {

enum class line_end_reading {
    as_written,  // a CR before a LF stays in the line, as `tarnix` reads a file on POSIX
    crlf_as_lf,  // each CR LF is one line end, as `tarnix` reads a file on Windows
};

// How the `tarnix` built beside this server reads a script file.
#ifdef _WIN32
inline constexpr line_end_reading platform_line_ends = line_end_reading::crlf_as_lf;
#else
inline constexpr line_end_reading platform_line_ends = line_end_reading::as_written;
#endif

// A change as the protocol gives it: a range of the text, in its positions.
struct range {
    position start;
    position end;
};

// An edit of the client's text in the protocol's terms.
struct text_edit_in_positions {
    range replaced;
    std::string new_text;
};

class document {
  public:
    document(std::string text, line_end_reading reading, const analysis_options& options = {});

    // The text as the client holds it.
    std::string_view text() const;
    // Whether the analysis reads each CR LF as one line end.
    bool reads_crlf_as_lf() const { return reading == line_end_reading::crlf_as_lf; }

    // The analysis of the text as it stands, brought up to date when asked; valid until
    // the next change. Its offsets, and those below, are into the text as it reads it.
    const analysis& analysed() { return checked.current(); }
    void set_options(const analysis_options& options) { checked.set_options(options); }
    incremental_analysis::edit_counts edits_followed() const { return checked.counts(); }

    void replace(std::string text);
    // Replaces the text of `replaced` (a position beyond the text is at its end, a
    // start after the end is taken as the end) by `replacement`.
    void apply(range replaced, std::string_view replacement);

    position position_of(std::uint32_t offset) const;
    // The UTF-16 units of line `line`'s own text, before its line end.
    int line_length(int line) const;
    // None for a line beyond the text.
    std::optional<std::uint32_t> offset_of(position at) const;
    // A line beyond the text is at its end.
    std::uint32_t offset_at_or_end(position at) const;

    // The edit of the client's text that replaces the read text's [begin, end) by
    // `replacement`: a CR LF is replaced whole or not at all, so that an edit that
    // removes the CR of a line end says so in the protocol's terms (the line end
    // becomes a LF) rather than as a range inside the line end, which no client holds.
    text_edit_in_positions edit_of(std::uint32_t begin, std::uint32_t end,
                                   std::string_view replacement) const;
    // The same for bytes [begin, end) of the client's own text.
    text_edit_in_positions edit_of_client_bytes(std::uint32_t begin, std::uint32_t end,
                                                std::string_view replacement) const;

  private:
    void read_again();
    const text_lines& protocol_lines() const;
    std::uint32_t client_offset(std::uint32_t read_offset) const;
    std::uint32_t read_offset(std::uint32_t client_offset) const;

    line_end_reading reading;
    // For crlf_as_lf: the client's text; otherwise the analysis's is the client's.
    std::string client_text;
    incremental_analysis checked;
    // The protocol's lines, none until a position is asked for.
    mutable std::optional<text_lines> lines;
    // For crlf_as_lf: the offset in the text as read of each LF whose CR the client's
    // text has before it, in order.
    std::vector<std::uint32_t> joined_line_ends;
};

}  // namespace tarnix::lsp
