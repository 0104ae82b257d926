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
    // the first error.
    void finish();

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
    // The parse's records from command `count` on dropped, and the names they declared.
    void truncate(std::uint32_t count);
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
    std::uint64_t parsed = 0;
};

}  // namespace tarnix
