// Keeps a script's parse up to date as its text is edited, without parsing it whole: the
// lines an edit touches are parsed again where they stand (positional_state.h), then
// only the later commands whose inputs changed, those that read a variable whose value
// after the edit differs, transitively, or name a declaration, label or loop that the
// edit added or took away; every later command moves by what the edit added or
// removed. The parse ends where the first error stands, as the whole parse does, and
// goes on from there once an edit mends it. What does not follow from the record in
// this way (a name the edit declares that a later line declares as well) is refused,
// and the caller parses the text whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "script_facts.h"

namespace tarnix {

class incremental_parse {
  public:
    // Edits the parse that `facts` holds. Its values must be kept, since a position's
    // values are read from them: without them every edit is refused.
    explicit incremental_parse(script_facts& facts);

    // Replaces bytes [begin, end) of the text by `replacement` (which lies outside the
    // text) and brings the parse up to date. False when the edit is one it does not
    // follow, or when an edit of the parse failed (a lack of memory); the text is edited
    // all the same, and must then be parsed whole. Throws, having changed nothing, when
    // the text itself cannot be edited.
    bool replace(std::uint32_t begin, std::uint32_t end, std::string_view replacement);

    // What the parse's end does, after the edits: every TELEPORT resolved, the dry run,
    // the first error. False, as replace() says, when the parse must be made whole.
    bool finish();

    // The text, edited, taken out of the parse for a parse of it whole; the parse is
    // then of no further use.
    padded_bytes take_text() { return std::move(source.bytes); }

    // How many commands the edits have parsed, for a benchmark or a test.
    std::uint64_t commands_parsed() const { return parsed; }

  private:
    struct edit;
    struct old_region;
    bool update(const edit& made, const old_region& before);
    // Replaces the bytes and the lines they hold; the line index follows.
    void splice_text(edit& made, std::string_view replacement);
    // How the commands after the edited lines move: by bytes, file lines and commands
    // added; those they named among the old commands [first, last) to where
    // `region_map` says.
    struct later_shift {
        std::int64_t bytes;
        std::int64_t lines;
        std::int64_t commands;
        std::uint32_t first;
        std::uint32_t last;
        std::vector<std::uint32_t> region_map;
        std::uint32_t region_begin;  // the edited lines' bytes, before the edit
        std::uint32_t old_region_end;

        // Moves the offset of a text in the script past the edit; false, leaving it, when
        // the text stands in the edited lines.
        bool moves(std::uint32_t& offset) const {
            if (offset >= old_region_end) {
                offset = static_cast<std::uint32_t>(offset + bytes);
            } else if (offset >= region_begin) {
                return false;
            }
            return true;
        }
    };
    // Moves command `index`, whose extra reads and value stand at `reads_at` and
    // `values_at` (which move on past them); false if it holds a text of the edited lines.
    bool move_command(std::uint32_t index, const later_shift& by, std::size_t& reads_at,
                      std::size_t& values_at);
    // Moves the instruction of command `index`, which names command `named` now; false,
    // as `moves` says, if it prints a text of the edited lines.
    bool move_instruction(std::uint32_t index, const later_shift& by, std::uint32_t named);
    // The commands from `from` on that nothing parses again stand as before the last
    // edit until the pass that ends the parse, or anything else that reads them, moves
    // them.
    struct pending_move {
        std::uint32_t from;
        std::size_t reads_at;
        std::size_t values_at;
        later_shift by;
    };
    // Moves them now; false as move_command says.
    bool settle();

    // For each declaration, by its place among them: one past the last command that
    // names it, or more (a bound that holds), so that a value that differs stops counting
    // once nothing further on can read it. Made when an edit first needs it, and dropped
    // when an edit changes the declarations or where the parse ends.
    void know_where_names_end();
    std::uint32_t named_until(std::uint32_t declaration) const;
    // The parse's records from command `count` on dropped, and the names they declared;
    // of the side arrays, the first `reads_kept` and `values_kept` stay.
    void truncate(std::uint32_t count);
    void truncate(std::uint32_t count, std::size_t reads_kept, std::size_t values_kept);
    // The parse stops at `error`, thrown on file line `file_line` by `line`.
    void stop_at(const interpreter_exception& error, std::uint32_t file_line,
                 std::string_view line);
    // Parses on, as the whole parse does, from file line `file_line`.
    void resume(std::uint32_t file_line);
    // The tables' values, last CHECK's result and line count as they stand after command
    // `count` - 1, for resume().
    void restore_state_at(std::uint32_t count);

    script_facts& facts;
    interpreter& source;
    parse_state& state;
    parse_record& record;
    // The first error of the parse, which ends it; the lines after it are not parsed.
    std::optional<script_error> stop;
    std::optional<pending_move> tail;
    large_array<std::uint32_t> names_end;
    bool names_end_known = false;
    std::uint64_t parsed = 0;
};

}  // namespace tarnix
