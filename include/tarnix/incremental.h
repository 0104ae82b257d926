// An analysis that follows its text as an editor edits it: it owns the text, and an
// edit parses again only the lines it touches and the later commands whose inputs it
// changed (a variable's value, a declaration, a label or a loop that the edit made
// differ); every later command moves by what the edit added or removed. The passes over
// the whole script (the jumps, the dry run that counts executions, the findings) are
// made again when the analysis is asked for. What it answers is what an analysis of the
// same text answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tarnix/analysis.h"

namespace tarnix {

class incremental_analysis {
  public:
    // Takes `text` and frees it once its bytes are copied. The text is analysed as it is
    // given: options.read_as_file has no effect here (a caller that reads each CR LF as
    // one line end gives the text so read). Without options.keep_values every edit parses
    // the text whole, since the values are what a later command reads.
    explicit incremental_analysis(std::string text, const analysis_options& options = {});
    incremental_analysis(incremental_analysis&&) noexcept;
    incremental_analysis& operator=(incremental_analysis&&) noexcept;
    ~incremental_analysis();

    std::string_view text() const;

    // Replaces bytes [begin, end) of the text by `replacement`; offsets past the text are
    // at its end, and a begin after the end is the end.
    void replace(std::uint32_t begin, std::uint32_t end, std::string_view replacement);
    // Replaces the whole text; it is parsed when the analysis is next asked for.
    void replace_all(std::string text);
    // Other options: other findings left out, say; the analysis follows when next asked.
    void set_options(const analysis_options& options);

    // The analysis of the text as it stands, valid until the next change.
    const analysis& current();

    // How the edits so far were followed, for a benchmark or a test.
    struct edit_counts {
        std::uint64_t edits = 0;
        std::uint64_t commands_parsed = 0;  // by the edits, again or for the first time
        std::uint64_t whole_parses = 0;     // the first one, and each edit not followed
    };
    edit_counts counts() const;

  private:
    struct state;
    std::unique_ptr<state> held;
};

// `text` as the command line reads a file where text files end their lines with CR LF
// (Windows): each CR LF one LF, a CR that no LF follows kept. For a caller that gives an
// incremental_analysis the text read so.
std::string with_crlf_as_lf(std::string_view text);

}  // namespace tarnix
