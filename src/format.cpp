#include "tarnix/format.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "format_proof.h"
#include "tarnix/lexer.h"

namespace tarnix {

namespace {

constexpr std::size_t indent_width = 4;

// Appends `written`, a command line, in the layout: its word as the table spells it,
// then, when there is an operand, one space and the operand as written. The command that
// a CHECK or CHECKFAIL guards, a command line of its own, is laid out so too, once.
// Appends nothing and returns false when the table does not know the word: such a line
// is an error, and stays as written.
bool lay_out_command(std::string_view written, bool lay_out_guarded, std::string& line) {
    const command_line split = split_command(written);
    const command_info* const known = find_command(split.word);
    if (known == nullptr) {
        return false;
    }
    line += known->word;
    if (split.operand.empty()) {
        return true;
    }
    line += ' ';
    const std::string_view guarded =
        lay_out_guarded ? guarded_command(known->kind, split.operand) : std::string_view();
    if (guarded.empty()) {
        line += split.operand;
        return true;
    }
    const auto at = static_cast<std::size_t>(guarded.data() - split.operand.data());
    line += split.operand.substr(0, at);
    if (!lay_out_command(guarded, false, line)) {
        line += guarded;
    }
    line += split.operand.substr(at + guarded.size());
    return true;
}

// The loops open at a line, by name: a LOOP opens one, an ENDLOOP that names an open
// loop closes it and every loop opened inside it, and one that names none changes
// nothing.
class open_loops {
  public:
    // The depth of the line whose command is `kind` with `operand`, and the loops open
    // after it.
    std::size_t depth_of(command kind, std::string_view operand) {
        const std::size_t depth = names.size();
        if (kind == command::loop) {
            names.push_back(read_loop_head(operand).name);
        } else if (kind == command::endloop) {
            const auto closed = std::find(names.rbegin(), names.rend(), operand);
            if (closed != names.rend()) {
                names.erase(std::prev(closed.base()), names.end());
                return names.size();
            }
        }
        return depth;
    }

  private:
    std::vector<std::string_view> names;
};

// The edits of the layout for file lines first_line..last_line, before their proof.
std::vector<text_edit> layout_edits(const analysis& as_written, int first_line, int last_line) {
    // The parse read nothing after its first error: those lines stay as written. A
    // missing NUKE names no line, since every line was read.
    const std::optional<script_error>& error = as_written.error();
    const int last_read =
        error && error->line_number > 0 ? error->file_line : as_written.file_line_count();
    const int last = std::min(last_line, last_read);
    std::vector<text_edit> edits;
    open_loops loops;
    std::string laid_out;  // one buffer for every line
    for (int line = 1; line <= last; ++line) {
        const std::string_view written = as_written.file_line_text(line);
        // The reader drops every line holding a "#"; the suite's runner reads its
        // directives from them at their first column.
        if (written.find('#') != std::string_view::npos) {
            continue;
        }
        const command_line split = split_command(written);
        const command_info* const known = find_command(split.word);
        if (known == nullptr) {
            continue;
        }
        const std::size_t depth = loops.depth_of(known->kind, split.operand);
        if (line < first_line) {
            continue;
        }
        laid_out.assign(depth * indent_width, ' ');
        lay_out_command(written, true, laid_out);
        if (laid_out != written) {
            const std::uint32_t begin = as_written.line_start(line);
            edits.push_back(
                {{begin, begin + static_cast<std::uint32_t>(written.size())}, laid_out});
        }
    }
    return edits;
}

// Edits of whole lines of `joined`, which is `text` with each CR LF read as LF, as edits
// of the same lines of `text`: each line of `joined` is its line of `text` without the
// carriage return of a CR LF, which so stays.
std::vector<text_edit> edits_in(std::string_view text, std::string_view joined,
                                std::vector<text_edit> edits) {
    std::uint32_t line_in_text = 0;
    std::uint32_t line_in_joined = 0;
    for (text_edit& edit : edits) {
        while (line_in_joined < edit.range.begin) {
            line_in_joined = static_cast<std::uint32_t>(joined.find('\n', line_in_joined) + 1);
            line_in_text = static_cast<std::uint32_t>(text.find('\n', line_in_text) + 1);
        }
        edit.range = {line_in_text, line_in_text + edit.range.size()};
    }
    return edits;
}

}  // namespace

std::vector<text_edit> format_edits(std::string_view text, int first_line, int last_line,
                                    const format_options& options) {
    analysis_options reading = proof_options;
    reading.read_as_file = options.read_as_file;
    const analysis as_written(text, reading);
    std::vector<text_edit> edits = layout_edits(as_written, first_line, last_line);
    if (!edits.empty()) {
        edits = proved_edits(as_written, std::move(edits));
    }
    // Read as a file on Windows, the analysis holds the text without the carriage returns
    // of its CR LFs.
    if (as_written.text().size() != text.size()) {
        edits = edits_in(text, as_written.text(), std::move(edits));
    }
    return edits;
}

std::string format_script(std::string_view text, const format_options& options) {
    const std::vector<text_edit> edits = format_edits(text, 1, INT_MAX, options);
    return with_edits(text, edits);
}

}  // namespace tarnix
