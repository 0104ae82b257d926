/*
 * Keeps a parse in step with a script as its bytes are edited, parsing again only the edited lines
 * and the later commands they affect. replace() notes what the old lines did and splices the text;
 * update() parses the new lines apart, compares, and walks on until no difference is left. What
 * then only has to move waits in `tail` for settle() or finish(). An error ends the commands and
 * is kept in `stop`, from where a later edit can resume. finish() must run before the facts are
 * used; false from it or replace() means the text must be parsed whole.
 */
#include "incremental_parse.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "byte_search.h"
#include "commands.h"
#include "positional_state.h"

namespace tarnix {

namespace {

// Where a declaration or LOOP of the edited lines went once they were parsed again:
// nowhere (taken away, or a variable of another kind), so that every later command that
// names it is parsed again.
constexpr std::uint32_t gone = no_command - 1;

// A binary search, so the entries must be in ascending key order. It returns the place of the
// first key not below `wanted`, or the size if there is none: with keys 2, 5, 5, 9, wanted 5 gives
// 1, 6 gives 3 and 10 gives 4.
template <typename Entry, typename Key>
std::size_t first_of(const large_array<Entry>& entries, std::uint32_t wanted, Key key) {
    const Entry* found = std::lower_bound(
        entries.begin(), entries.end(), wanted,
        [&key](const Entry& each, std::uint32_t index) { return key(each) < index; });
    return static_cast<std::size_t>(found - entries.begin());
}

// Two such places bound a run of commands: the reads of commands [first, last) lie from the place
// of `first` up to the place of `last`, and the range is empty if they have none. The values and
// the declarations are cut in the same way.
std::size_t first_read_of(const parse_record& record, std::uint32_t command) {
    return first_of(record.reads, command, [](const extra_read& each) { return each.command; });
}
std::size_t first_value_of(const parse_record& record, std::uint32_t command) {
    return first_of(record.values, command, [](const set_value& each) { return each.command; });
}
// The declarations are themselves command indexes in ascending order, so each is its own key. The
// place found here is also the variable's place in the variable table.
std::size_t first_declaration_of(const parse_record& record, std::uint32_t command) {
    return first_of(record.declarations, command, [](std::uint32_t each) { return each; });
}

// The first label or loop (the tables keep them in command order) of command `index` on.
std::size_t first_entry_of(const name_table<int>& table, std::uint32_t index) {
    // The answer stays within [low, high]. With entries at commands 3, 8 and 12 and index 8, the
    // middle 1 is not below 8, so high becomes 1; the middle 0 is, so low becomes 1, and 1 is
    // returned. With no such entry the result is the table's size.
    std::size_t low = 0;
    std::size_t high = table.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (static_cast<std::uint32_t>(table.value_at(middle)) < index) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// The command that set the value is left out of the comparison. That is why callers can compare a
// recorded value with one made by kept_value(0, ...).
bool same_kept(const set_value& a, const set_value& b) {
    return a.low == b.low && a.high == b.high;
}

// The values that differ from what the record says, by declaration, with a bit for each
// declaration so that the walk over a million commands asks a map only for those; and,
// for each, the command from which on none names it, when that is known.
class dirty_values {
  public:
    // Rounded up to whole words of 64 bits: 64 commands take one word, 65 take two.
    explicit dirty_values(std::size_t commands) : bits((commands + 63) / 64, 0) {}
    bool has(std::uint32_t declaration) const {
        // An index beyond the bits is simply not dirty. The walk relies on this, as it may ask
        // about `gone`, which is no declaration. Declaration 70 is bit 6 of word 1.
        return declaration / 64 < bits.size() &&
               (bits[declaration / 64] >> (declaration % 64) & 1U);
    }
    // The declaration must be below the number of commands given at construction, since the bit is
    // written without a check. Setting one that is already dirty replaces its value and its end.
    void set(std::uint32_t declaration, const variable& value,
             std::uint32_t named_until = no_command) {
        bits[declaration / 64] |= std::uint64_t{1} << (declaration % 64);
        values[declaration] = value;
        ends[declaration] = named_until;
        // This is a lower bound on the ends held, not always the exact least one: only expire()
        // raises it.
        earliest_end = std::min(earliest_end, named_until);
    }
    void clear(std::uint32_t declaration) {
        // Clearing a declaration that is not dirty does nothing. `earliest_end` may now be lower
        // than the ends that remain, which costs expire() one needless sweep and no wrong answer.
        if (has(declaration)) {
            bits[declaration / 64] &= ~(std::uint64_t{1} << (declaration % 64));
            values.erase(declaration);
            ends.erase(declaration);
        }
    }
    // Where the commands that name each end, as `named_until` says.
    template <typename Until>
    void bound(Until named_until) {
        // Values are first set with no end, because the ends can only be worked out once the new
        // lines are in place. An end that is still unknown comes back as no_command, and its value
        // then stays until it is cleared.
        for (auto& [declaration, end] : ends) {
            end = named_until(declaration);
            earliest_end = std::min(earliest_end, end);
        }
    }
    // Forgets those that no command from `index` on names.
    void expire(std::uint32_t index) {
        // The walk calls this for each command, so the usual case has to cost one comparison and
        // not a pass over the map.
        if (index < earliest_end) {
            return;
        }
        earliest_end = no_command;
        for (auto each = ends.begin(); each != ends.end();) {
            // An end is one past the last command that names the declaration: with the last use at
            // command 7 the end is 8, and the value is dropped when the walk reaches 8. The bit,
            // the value and the end go together, or has() and empty() would disagree.
            if (each->second <= index) {
                const std::uint32_t declaration = each->first;
                bits[declaration / 64] &= ~(std::uint64_t{1} << (declaration % 64));
                values.erase(declaration);
                each = ends.erase(each);
            } else {
                // The bound is built again from the entries that stay.
                earliest_end = std::min(earliest_end, each->second);
                ++each;
            }
        }
    }
    bool empty() const { return values.empty(); }
    const std::unordered_map<std::uint32_t, variable>& by_declaration() const { return values; }

  private:
    std::vector<std::uint64_t> bits;
    std::unordered_map<std::uint32_t, variable> values;
    std::unordered_map<std::uint32_t, std::uint32_t> ends;
    std::uint32_t earliest_end = no_command;
};

std::vector<std::pair<std::string_view, int>> pairs_of(
    const std::vector<positional_names::declared>& declared) {
    // The names are views and are not copied, so the pairs are good only as long as the bytes they
    // point into.
    std::vector<std::pair<std::string_view, int>> pairs;
    pairs.reserve(declared.size());
    for (const positional_names::declared& each : declared) {
        pairs.emplace_back(each.name, each.value);
    }
    return pairs;
}

}  // namespace

struct incremental_parse::edit {
    std::uint32_t begin = 0;  // the bytes replaced, [begin, end)
    std::uint32_t end = 0;
    // Negative when the text shrinks: 5 bytes in place of 3 give 2, none in place of 3 gives -3.
    std::int64_t moved = 0;        // how many bytes later ones move
    std::uint32_t first_line = 0;  // the file lines those bytes touch, before the edit
    std::uint32_t last_line = 0;
    std::uint32_t region_begin = 0;    // where the first of them starts
    std::uint32_t old_region_end = 0;  // after the last of them, before and after the edit
    std::uint32_t new_region_end = 0;
    // Filled in by splice_text(), which counts the line starts it removes and adds; until then it
    // is 0.
    std::int64_t lines_added = 0;
};

// What the edited lines' old commands did: the commands [first, last), their places in
// the side arrays and the tables, the names they declared, the last value each variable
// they set had after them, the last CHECK's result.
struct incremental_parse::old_region {
    // Each pair here is a half-open range in the numbering from before the edit. The places stay
    // usable for cutting the tables and side arrays until the new entries are spliced in.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::size_t first_read = 0;
    std::size_t last_read = 0;
    std::size_t first_value = 0;
    std::size_t last_value = 0;
    std::size_t first_declaration = 0;
    std::size_t last_declaration = 0;
    std::size_t first_label = 0;
    std::size_t last_label = 0;
    std::size_t first_loop = 0;
    std::size_t last_loop = 0;
    struct name {
        std::string text;  // the text is edited before the names are compared
        std::uint32_t index;
        command kind;
    };
    std::vector<name> declarations;
    std::vector<name> labels;
    std::vector<name> loops;
    struct set {
        std::uint32_t declaration;
        set_value value;
        bool in_region;  // a text of the edited lines, whose offsets do not hold after it
    };
    std::vector<set> sets;
    // Empty when the old lines held no CHECK, in which case they passed on the result they were
    // given.
    std::optional<bool> check_result;
};

incremental_parse::incremental_parse(script_facts& facts)
    : facts(facts), source(*facts.source), state(source.state), record(facts.record) {
    // Called for its effect and not its result: splice_text() and finish() work on `facts.starts`
    // directly.
    facts.line_starts();
    state.jumps.clear();
    // Only an error that ended the parse becomes `stop`. One met at run time, or a missing NUKE,
    // leaves a command for each line parsed, so there is nothing to resume.
    if (const std::optional<script_error>& error = facts.error();
        error && !error->at_run_time && error->kind != error_kind::no_nuke) {
        stop = error;
    }
}

// Replaces the bytes [begin, end), with begin <= end <= the text's size. On true the commands fit
// the edited text, apart from the moves left in `tail` and what finish() derives. On false the
// text has been edited but the commands may not fit it, so the caller takes the text and parses it
// whole.
bool incremental_parse::replace(std::uint32_t begin, std::uint32_t end,
                                std::string_view replacement) {
    const std::string_view text = facts.script;
    edit made;
    made.begin = begin;
    made.end = end;
    made.moved = static_cast<std::int64_t>(replacement.size()) - (end - begin);
    // The search below goes by each command's file line, so moves left over from the last edit
    // must be done first. If they cannot be, the text is still edited, since the caller's whole
    // parse reads it from here.
    if (!settle()) {
        splice_text(made, replacement);
        return false;
    }
    made.first_line = static_cast<std::uint32_t>(facts.file_line_of(begin));
    // The line that holds `end` is included even if none of its bytes are replaced: removing the
    // line break before it joins it to the line above, and both have to be read as one.
    made.last_line = static_cast<std::uint32_t>(facts.file_line_of(end));
    made.region_begin = facts.line_start(static_cast<int>(made.first_line));
    made.old_region_end = made.last_line < static_cast<std::uint32_t>(facts.file_line_count())
                              ? facts.line_start(static_cast<int>(made.last_line) + 1)
                              : static_cast<std::uint32_t>(text.size());
    // The bytes after the old lines are untouched, so the region's end moves by as much as they
    // do.
    made.new_region_end = static_cast<std::uint32_t>(made.old_region_end + made.moved);
    // The line of the error itself does not count as after it: an edit there may remove the error,
    // so it goes through the full update.
    if (stop && made.first_line > static_cast<std::uint32_t>(stop->file_line)) {
        // The parse ends before these lines: only the text changes.
        splice_text(made, replacement);
        return true;
    }
    // Without the recorded values there is no telling what each variable held at the edited lines,
    // nor which later commands would read something else now.
    if (!record.keeps_values) {
        splice_text(made, replacement);
        return false;
    }

    old_region before;
    const std::span<const command_record> commands = facts.commands();
    before.first = static_cast<std::uint32_t>(
        std::lower_bound(
            commands.begin(), commands.end(), made.first_line,
            [](const command_record& each, std::uint32_t line) { return each.file_line < line; }) -
        commands.begin());
    before.last = static_cast<std::uint32_t>(
        std::upper_bound(
            commands.begin() + before.first, commands.end(), made.last_line,
            [](std::uint32_t line, const command_record& each) { return line < each.file_line; }) -
        commands.begin());
    before.first_read = first_read_of(record, before.first);
    before.last_read = first_read_of(record, before.last);
    before.first_value = first_value_of(record, before.first);
    before.last_value = first_value_of(record, before.last);
    before.first_declaration = first_declaration_of(record, before.first);
    before.last_declaration = first_declaration_of(record, before.last);
    before.first_label = first_entry_of(state.labels, before.first);
    before.last_label = first_entry_of(state.labels, before.last);
    before.first_loop = first_entry_of(state.loops, before.first);
    before.last_loop = first_entry_of(state.loops, before.last);
    const variable_table& variables = state.variables.entries();
    for (std::size_t i = before.first_declaration; i < before.last_declaration; ++i) {
        // Table entry i and record.declarations[i] are the same variable. Each change to one of
        // the two has to be made to the other as well.
        const std::uint32_t index = record.declarations[i];
        before.declarations.push_back(
            {std::string(variables.name_at(i)), index, commands[index].kind});
    }
    for (std::size_t i = before.first_label; i < before.last_label; ++i) {
        before.labels.push_back({std::string(state.labels.name_at(i)),
                                 static_cast<std::uint32_t>(state.labels.value_at(i)),
                                 command::label});
    }
    for (std::size_t i = before.first_loop; i < before.last_loop; ++i) {
        before.loops.push_back({std::string(state.loops.name_at(i)),
                                static_cast<std::uint32_t>(state.loops.value_at(i)),
                                command::loop});
    }
    // Later setters overwrite earlier ones, so each variable ends up with the last command of the
    // old lines that set it.
    std::unordered_map<std::uint32_t, std::uint32_t> last_setter;
    for (std::uint32_t i = before.first; i < before.last; ++i) {
        if (const std::uint32_t set = facts.declaration_set(i); set != no_command) {
            last_setter[set] = i;
        }
        if (commands[i].kind == command::check) {
            // For a CHECK, `pass` means that the condition held. As the loop runs forward, the
            // last CHECK's result is the one that stays.
            before.check_result = state.code[i].operation() == opcode::pass;
        }
    }
    for (const auto& [declaration, setter] : last_setter) {
        // This is read before the splice, while the offsets in the record still match the text. A
        // text counts as in the region when it starts within the old lines, where its offset will
        // say nothing about the new bytes.
        const set_value kept = kept_value(setter, facts.value_left(setter));
        const bool text = declared_kind(commands[declaration].kind) == variable_kind::text;
        before.sets.push_back(
            {declaration, kept,
             text && kept.low >= made.region_begin && kept.low < made.old_region_end});
    }

    // The names the old lines declared are found no more, and those after them move with
    // the text, so that a name is found where it stands in the edited text.
    state.variables.entries().forget_entries(before.first_declaration, before.last_declaration);
    state.labels.forget_entries(before.first_label, before.last_label);
    state.loops.forget_entries(before.first_loop, before.last_loop);
    splice_text(made, replacement);
    try {
        // Only entries from the end of the old ones move, since names declared before the edited
        // lines keep their offsets.
        state.variables.entries().move_names(before.last_declaration, made.moved);
        state.labels.move_names(before.last_label, made.moved);
        state.loops.move_names(before.last_loop, made.moved);
        return update(made, before);
    } catch (const std::exception&) {
        return false;  // out of memory, say: the caller parses the edited text whole
    }
}

void incremental_parse::splice_text(edit& made, std::string_view replacement) {
    large_array<std::uint32_t>& starts = facts.starts;
    // A line start s stands for a line break at s - 1, so the starts to drop are those with begin
    // < s <= end, which is what two upper bounds give. With starts 0, 4 and 8, replacing [3, 4)
    // drops only the 4.
    const auto after_begin = std::upper_bound(starts.begin(), starts.end(), made.begin);
    const auto after_end = std::upper_bound(after_begin, starts.end(), made.end);
    const auto first = static_cast<std::size_t>(after_begin - starts.begin());
    const auto last = static_cast<std::size_t>(after_end - starts.begin());
    std::vector<std::uint32_t> fresh;
    for (std::size_t at = replacement.find('\n'); at != std::string_view::npos;
         at = replacement.find('\n', at + 1)) {
        // A line starts one byte after its break: a break at place 2 of a replacement put at 10
        // gives the start 13.
        fresh.push_back(static_cast<std::uint32_t>(made.begin + at + 1));
    }
    // Room is made before the bytes change, so that putting the new starts in below does not have
    // to find memory once the text is already edited.
    starts.reserve(starts.size() + fresh.size());
    // Nothing has changed if this fails.
    source.bytes.replace(made.begin, made.end - made.begin, replacement);

    starts.replace(first, last, {fresh.data(), fresh.size()});
    for (std::size_t i = first + fresh.size(); i < starts.size(); ++i) {
        starts[i] = static_cast<std::uint32_t>(starts[i] + made.moved);
    }
    // Breaks put in less breaks taken out: two new starts in place of one give 1, and joining two
    // lines gives -1.
    made.lines_added =
        static_cast<std::int64_t>(fresh.size()) - static_cast<std::int64_t>(last - first);
    // Replacing bytes can move the whole buffer, so each view of it is taken anew, and the parse
    // state is pointed at it too.
    source.script_bytes = source.bytes.view();
    facts.script = source.script_bytes;
    state.rebase(source.bytes);
}

// Brings the commands in line with the text that was just spliced. It returns true both when the
// parse goes through and when it now ends at an error, which is then in `stop`; false asks for a
// whole parse.
bool incremental_parse::update(const edit& made, const old_region& before) {
    // The file line an error stopped the parse on, or 0.
    auto stopped_on = static_cast<std::uint32_t>(stop ? stop->file_line : 0);
    // The old error is forgotten here and survives only as `stopped_on`. Unless the new lines or
    // the walk fail earlier, the parse resumes at the end of this method and may meet it again.
    stop.reset();
    const std::uint32_t first = before.first;
    const std::uint32_t last = before.last;
    const std::string_view text = facts.script;
    const whole_parse whole{record, state.variables, state.labels, state.loops, state.code};

    // The edited lines, parsed where they stand.
    parse_record region(true);
    positional_state at(whole, region, first, before.first_value);
    at.script = text;
    // The reader sees only the region, so it is told how many lines come before it; otherwise the
    // file lines would start again from 1.
    script_reader reader(text.substr(made.region_begin, made.new_region_end - made.region_begin),
                         made.first_line - 1);
    std::string_view line;
    // Counts the commands before the one being parsed, so the first new command gets number first
    // + 1 and index first.
    int line_number = static_cast<int>(first);
    command_record each;
    // The edited lines' commands in place of the old ones, and the names they declared
    // in place of the old ones' (which `old` places in the side arrays and the tables).
    const auto splice_region = [&](const old_region& old) {
        record.commands.replace(old.first, old.last,
                                {region.commands.data(), region.commands.size()});
        state.code.replace_records(old.first, old.last, at.code.records);
        record.reads.replace(old.first_read, old.last_read,
                             {region.reads.data(), region.reads.size()});
        record.values.replace(old.first_value, old.last_value,
                              {region.values.data(), region.values.size()});
        record.declarations.replace(old.first_declaration, old.last_declaration,
                                    {region.declarations.data(), region.declarations.size()});
        std::vector<std::pair<std::string_view, variable>> declared;
        // Only variables declared by these lines are put into the table, with the values they hold
        // at the end of the lines.
        for (const known_variable& known : at.known()) {
            if (known.declared_here) {
                declared.emplace_back(known.name, at.value_now(known));
            }
        }
        state.variables.entries().replace_entries(old.first_declaration, old.last_declaration,
                                                  declared);
        state.labels.replace_entries(old.first_label, old.last_label,
                                     pairs_of(at.labels.declared_here()));
        state.loops.replace_entries(old.first_loop, old.last_loop,
                                    pairs_of(at.loops.declared_here()));
    };
    try {
        while (reader.next(line)) {
            at.file_line = reader.file_line();
            each.file_line = at.file_line;
            bool guarded = false;
            // One file line can give several commands: a guard hands back the text it guards,
            // which is parsed as the next command with the same file line and the guarded flag.
            // The loop ends at a command that guards nothing.
            for (;;) {
                ++line_number;
                at.parse_next(static_cast<std::uint32_t>(line_number - 1));
                const parsed_line parsed_now =
                    parse_command_at(at, line, line_number, guarded, each);
                region.commands.push_back(each);
                if (!parsed_now.guards) {
                    break;
                }
                line = parsed_now.guarded_command;
                guarded = true;
            }
        }
    } catch (const interpreter_exception& error) {
        // The command that failed was worked on too, so it is counted, though it is not in the
        // region's commands.
        parsed += region.commands.size() + 1;
        // The parse ends here now: the edited lines' commands before it stand, none after.
        truncate(first);
        // After the cut everything ends at `first`, so the old ranges no longer exist. Empty
        // ranges at the end of each array make the splice an append of the commands that were
        // parsed before the error.
        old_region at_end;
        at_end.first = at_end.last = first;
        at_end.first_read = at_end.last_read = record.reads.size();
        at_end.first_value = at_end.last_value = record.values.size();
        at_end.first_declaration = at_end.last_declaration = record.declarations.size();
        at_end.first_label = at_end.last_label = state.labels.size();
        at_end.first_loop = at_end.last_loop = state.loops.size();
        splice_region(at_end);
        stop_at(error, reader.file_line(), line);
        return true;
    }
    parsed += region.commands.size();
    const auto new_count = static_cast<std::uint32_t>(region.commands.size());
    // Signed, as lines can lose commands: three in place of five give -2, which later indexes then
    // move by.
    const std::int64_t commands_added =
        static_cast<std::int64_t>(new_count) - static_cast<std::int64_t>(last - first);

    // What changed: the names declared, the values left, the last CHECK's result.
    std::vector<std::uint32_t> region_map(last - first, no_command);
    std::unordered_map<std::string_view, const known_variable*> declared_now;
    std::unordered_map<std::uint32_t, const known_variable*> known_by_declaration;
    for (const known_variable& known : at.known()) {
        known_by_declaration[known.declaration] = &known;
        if (known.declared_here) {
            declared_now[known.name] = &known;
        }
    }
    // A name the edited lines declare that a later line declares too (the tables hold
    // no name of the old lines now): the first such line fails now, so the parse ends
    // there, as it will when it goes on from that line after the walk.
    std::uint32_t declared_again = no_command;
    for (const auto& [name, known] : declared_now) {
        if (const variable* found = state.variables.find(name)) {
            // The least index is kept, because a parse from the top would fail at the first
            // repeated name. The place in the table gives the command through record.declarations.
            declared_again =
                std::min(declared_again, record.declarations[state.variables.ordinal_of(found)]);
        }
    }
    for (const name_table<int>* table : {&state.labels, &state.loops}) {
        const positional_names& here = table == &state.labels ? at.labels : at.loops;
        for (const positional_names::declared& each : here.declared_here()) {
            if (const int* found = table->find(each.name)) {
                declared_again = std::min(declared_again, static_cast<std::uint32_t>(*found));
            }
        }
    }
    if (declared_again != no_command) {
        // Naming this line as the one the parse stopped on makes the resumption at the end of the
        // method start there, where the parser meets the repeated name and reports it. The cut
        // comes after the old region, so the places in `before` still hold.
        stopped_on = record.commands[declared_again].file_line;
        truncate(declared_again);
    }
    for (const old_region::name& old : before.declarations) {
        const auto now = declared_now.find(old.text);
        // The same name with another kind is not the same variable: commands that use it have to
        // be checked again, so it counts as gone.
        const bool kept = now != declared_now.end() &&
                          region.commands[now->second->declaration - first].kind == old.kind;
        region_map[old.index - first] = kept ? now->second->declaration : gone;
    }
    std::vector<std::string_view> added_labels;
    std::unordered_set<std::string_view> labelled_before;
    for (const old_region::name& old : before.labels) {
        labelled_before.insert(old.text);
    }
    // Only names the old lines lacked are collected. A TELEPORT to a label that merely moved gets
    // its new target in finish().
    for (const positional_names::declared& label : at.labels.declared_here()) {
        if (!labelled_before.contains(label.name)) {
            added_labels.push_back(label.name);
        }
    }
    std::unordered_map<std::string_view, int> looped_now;
    for (const positional_names::declared& loop : at.loops.declared_here()) {
        looped_now[loop.name] = loop.value;
    }
    // LOOPs are matched by name, so one that moved within the lines keeps its ENDLOOP without a
    // new parse; one that went leaves its ENDLOOP to be parsed again.
    for (const old_region::name& old : before.loops) {
        const auto now = looped_now.find(old.text);
        region_map[old.index - first] =
            now == looped_now.end() ? gone : static_cast<std::uint32_t>(now->second);
    }

    // Taken after the possible cut above and before the splice, hence the old size plus the
    // change.
    const auto count_after = static_cast<std::uint32_t>(record.commands.size() + commands_added);
    dirty_values dirty(count_after);
    std::unordered_set<std::uint32_t> compared;
    for (const old_region::set& old : before.sets) {
        // A declaration before the edited lines keeps its index. One within them is looked up in
        // the map, where `gone` and no_command are the two highest values, so one comparison finds
        // both.
        const std::uint32_t now =
            old.declaration < first ? old.declaration : region_map[old.declaration - first];
        if (now >= gone) {
            continue;  // every command that names it is parsed again
        }
        compared.insert(now);
        const auto known = known_by_declaration.find(now);
        // If the new lines did not touch the variable, its value after them is the one it had
        // where they start.
        const variable value =
            known != known_by_declaration.end() ? at.value_now(*known->second) : at.value_at(now);
        // A text from the old lines is dirty even when offset and length come out equal, because
        // the bytes at that offset may be different ones.
        if (old.in_region || !same_kept(old.value, kept_value(0, value))) {
            dirty.set(now, value);
        }
    }
    // The other direction: a variable that the new lines set and the old ones did not. The old
    // lines left it as it was, so the comparison is with its value before them.
    for (const known_variable& known : at.known()) {
        if (!known.declared_here && !compared.contains(known.declaration) &&
            !same_kept(kept_value(0, known.before), kept_value(0, at.value_now(known)))) {
            dirty.set(known.declaration, at.value_now(known));
        }
    }
    // Where the commands naming each declaration end, kept while the edited lines declare
    // what the old ones did, in the same order.
    bool same_declarations = before.declarations.size() == region.declarations.size();
    for (std::size_t k = 0; same_declarations && k < region.declarations.size(); ++k) {
        const command_record& now = region.commands[region.declarations[k] - first];
        same_declarations = now.kind == before.declarations[k].kind &&
                            declared_now.contains(before.declarations[k].text);
    }
    if (!same_declarations) {
        // The ends are kept by the declaration's place, so other declarations make them useless.
        // They are worked out anew by the next edit that needs them.
        names_end_known = false;
    } else {
        // Finding the ends takes a pass over all commands, so it is done only once a value
        // differs. The record still holds the old commands here, which is why the ends are then
        // carried over to the new numbering below.
        if (!dirty.empty()) {
            know_where_names_end();
        }
        if (names_end_known) {
            if (commands_added != 0) {
                for (std::uint32_t& end : names_end) {
                    // With first 10, last 12 and three new commands, an end of 15 becomes 16, an
                    // end of 12 becomes 13 and an end of 10 stays. An end within the old lines is
                    // put at the end of the new ones: too late only keeps a value longer, too
                    // early would lose it while it is still read.
                    if (end > last) {
                        end = static_cast<std::uint32_t>(end + commands_added);
                    } else if (end > first) {
                        end = first + new_count;
                    }
                }
            }
            // The main record does not hold the new declarations yet, so those are found in the
            // region and placed after the ones before it.
            const auto place_of = [&](std::uint32_t declaration) {
                return declaration < first
                           ? first_declaration_of(record, declaration)
                           : before.first_declaration + first_declaration_of(region, declaration);
            };
            const auto note = [&](std::uint32_t declaration, std::uint32_t index) {
                std::uint32_t& end = names_end[place_of(declaration)];
                end = std::max(end, index + 1);
            };
            // The new commands may use a variable later than anything did before, so each use of
            // theirs can push an end further out.
            for (std::uint32_t j = 0; j < new_count; ++j) {
                const command_record& each = region.commands[j];
                if (declares_variable(each.kind)) {
                    note(first + j, first + j);
                } else if (each.named != no_command &&
                           (reads_variable(each.kind) || sets_variable(each.kind))) {
                    note(each.named, first + j);
                }
            }
            for (const extra_read& read : region.reads) {
                note(read.declaration, read.command);
            }
        }
    }

    std::optional<bool> check_dirty;
    if (before.check_result || at.last_check_result.set_by_these_lines()) {
        // What the last CHECK before these lines gave, which is also the result after them for
        // whichever version has no CHECK of its own.
        const bool at_start = check_result_before_command(record, state.code, first);
        const bool old_end = before.check_result.value_or(at_start);
        const bool new_end = at.last_check_result.set_by_these_lines()
                                 ? static_cast<bool>(at.last_check_result)
                                 : at_start;
        // Set only if the result differs. A CHECKFAIL further on, with no CHECK in between, then
        // has to change its instruction.
        if (old_end != new_end) {
            check_dirty = new_end;
        }
    }

    // The new commands in place of the old, and the declarations, labels and loops after
    // them moved.
    splice_region(before);
    dirty.bound([this](std::uint32_t declaration) { return named_until(declaration); });
    // The new declarations already have their final indexes; those after them still have the old
    // ones. With two commands added, a declaration at 20 goes to 22. This is done before the walk,
    // whose lookups search the array by new index.
    const std::size_t declarations_after = before.first_declaration + region.declarations.size();
    for (std::size_t i = declarations_after; i < record.declarations.size(); ++i) {
        record.declarations[i] =
            static_cast<std::uint32_t>(record.declarations[i] + commands_added);
    }
    for (name_table<int>* table : {&state.labels, &state.loops}) {
        const std::size_t from = table == &state.labels
                                     ? before.first_label + at.labels.declared_here().size()
                                     : before.first_loop + at.loops.declared_here().size();
        // The labels and loops hold the index of their command as the value, so it moves like any
        // other index.
        for (std::size_t i = from; i < table->size(); ++i) {
            table->value_at(i) = static_cast<int>(table->value_at(i) + commands_added);
        }
    }

    // The walk over the later commands: each moves; one that reads a value that differs
    // now, or names what the edit took away, is parsed again where it stands, and what it
    // sets then differs or not; a CHECKFAIL follows its CHECK's new result.
    const bool shifting = made.moved != 0 || made.lines_added != 0 || commands_added != 0;
    bool remapping = false;
    bool some_gone = false;
    for (std::size_t k = 0; k < region_map.size(); ++k) {
        // True when a name of the old lines is now at another index, which matters even if no
        // byte, line or command moved: two declarations may have changed places.
        remapping = remapping || (region_map[k] != no_command && region_map[k] != first + k);
        some_gone = some_gone || region_map[k] == gone;
    }
    const later_shift by{made.moved, made.lines_added, commands_added,    first,
                         last,       region_map,       made.region_begin, made.old_region_end};
    const bool keeps = record.keeps_values;
    // Two cursors that go through the side arrays in step with the walk. The entries behind them
    // have new command numbers and those ahead have old ones, so the arrays cannot be searched by
    // command until the walk or the pending move is done.
    std::size_t reads_at = before.first_read + region.reads.size();
    std::size_t values_at = before.first_value + region.values.size();
    // One scratch record and one state serve every command that is parsed again; they are emptied
    // and moved to the command each time.
    parse_record scratch(true);
    positional_state walker(whole, scratch, first + new_count, values_at);
    walker.script = text;
    for (std::uint32_t i = first + new_count; i < record.commands.size(); ++i) {
        dirty.expire(i);
        // No value differs, no name is gone or new and the CHECK's result is the old one, so the
        // remaining commands parse as before. Stopping here is what keeps an ordinary edit from
        // costing a full walk.
        if (!some_gone && dirty.empty() && !check_dirty && added_labels.empty()) {
            // Nothing later is parsed again: the rest only moves, in the pass that ends
            // the parse.
            if (shifting || remapping) {
                // The cursors are stored with the shift, so that the move can be taken up at
                // exactly this command.
                tail = pending_move{i, reads_at, values_at, by};
            }
            break;
        }
        command_record& command_here = record.commands[i];
        // The side arrays still use this number for the command.
        const auto old_index = static_cast<std::uint32_t>(i - commands_added);
        if (shifting) {
            command_here.begin = static_cast<std::uint32_t>(command_here.begin + made.moved);
            command_here.file_line =
                static_cast<std::uint32_t>(command_here.file_line + made.lines_added);
        }
        bool again = false;
        // Turns an old index into a new one. With first 10, last 12 and one command added, 9 stays
        // 9, 15 becomes 16, and 11 is looked up in the map. A name that is gone marks the command
        // for a new parse, which either finds another meaning or reports the error.
        const auto remap = [&](std::uint32_t index) {
            if (index < first) {
                return index;
            }
            if (index >= last) {
                return static_cast<std::uint32_t>(index + commands_added);
            }
            const std::uint32_t to = region_map[index - first];
            if (to >= gone) {
                again = true;
                return gone;  // until the command is parsed again
            }
            return to;
        };
        switch (command_here.kind) {
            case command::fire:
            case command::fireln:
            case command::stun:
            case command::loop:
            case command::check:
                // The index must be remapped before dirty is asked, since dirty values are held by
                // new index.
                if (command_here.named != no_command) {
                    command_here.named = remap(command_here.named);
                    again = again || dirty.has(command_here.named);
                }
                break;
            case command::force:
            case command::engage:
                command_here.named = remap(command_here.named);
                // A command that only overwrites its target does not care what it held before. The
                // target's old value matters only if an operand reads it.
                if ((command_here.flags & (command_record::first_reads_target |
                                           command_record::second_reads_target)) != 0) {
                    again = again || dirty.has(command_here.named);
                }
                break;
            case command::endloop:
                command_here.named = remap(command_here.named);
                break;
            case command::teleport:
                // This number is good only until finish() looks the label up again.
                if (command_here.named != no_command) {
                    command_here.named =
                        static_cast<std::uint32_t>(command_here.named + commands_added);
                }
                if (!added_labels.empty() &&
                    std::find(added_labels.begin(), added_labels.end(), facts.operand_text(i)) !=
                        added_labels.end()) {
                    again = true;
                }
                break;
            case command::nuke:
            case command::simple:
            case command::decimal:
            case command::text:
            case command::checkfail:
            case command::label:
                break;
        }
        const std::size_t reads_first = reads_at;
        if ((command_here.flags & command_record::more_reads) != 0) {
            // A command's further reads lie next to each other, so the run ends at the first one
            // with another number. The cursor has to pass all of them even if the command is
            // parsed again, or the next command would find reads that are not its own.
            while (reads_at < record.reads.size() && record.reads[reads_at].command == old_index) {
                extra_read& read = record.reads[reads_at++];
                read.command = i;
                read.declaration = remap(read.declaration);
                again = again || dirty.has(read.declaration);
            }
        }
        const std::size_t value_slot = values_at;
        const bool sets = keeps && sets_variable(command_here.kind);
        bool value_in_region = false;
        if (sets) {
            // Each setter has exactly one value here, in command order, so the cursor advances for
            // each of them; one step missed would give all later commands the wrong value.
            set_value& kept = record.values[values_at++];
            kept.command = i;
            // `again` is tested first because the target may be `gone`, which must not be used as
            // an index. A text that starts in the edited lines cannot be moved, so the command is
            // parsed again to find it.
            if (command_here.kind == command::force && !again &&
                declared_kind(record.commands[command_here.named].kind) == variable_kind::text &&
                !by.moves(kept.low)) {
                value_in_region = again = true;
            }
        }
        instruction& code = state.code[i];
        // Kept so that a CHECK's old and new results can be compared after the instruction has
        // been replaced.
        const instruction code_before = code;
        // A text of the edited lines: it is printed again.
        again = !move_instruction(i, by, command_here.named) || again;
        if (!again) {
            // A CHECKFAIL runs what it guards when the last CHECK did not hold, so a result of
            // true gives skip_next and false gives pass. Nothing of its text has to be read for
            // that.
            if (command_here.kind == command::checkfail && check_dirty) {
                code = instruction(*check_dirty ? opcode::skip_next : opcode::pass);
            } else if (command_here.kind == command::check) {
                // This CHECK read nothing that differs, so CHECKFAILs after it are right as they
                // stand.
                check_dirty.reset();  // its result is what it was
            } else if (sets) {
                // This is how a difference dies out: a setter that read nothing dirty leaves the
                // same value as before, whatever the edit had put there.
                dirty.clear(command_here.named);  // given the value it had
            }
            continue;
        }

        // Parsed again, where it stands.
        const std::uint32_t file_line = command_here.file_line;
        const std::string_view rest = text.substr(command_here.begin);
        // The text runs to the end of the line, so for a guard it takes in the guarded command.
        // That one has its own turn in the walk, and the guard's result is not used here.
        const std::string_view command_text = rest.substr(0, until_byte(rest, '\n'));
        const bool guarded = (command_here.flags & command_record::guarded) != 0;
        // Saved now because the slot is overwritten with the new value before the two are
        // compared.
        const set_value value_before = sets ? record.values[value_slot] : set_value{};
        // The scratch record must hold this command alone, as its first value and its number of
        // reads are taken for this command's.
        scratch.commands.resize_for_overwrite(0);
        scratch.reads.resize_for_overwrite(0);
        scratch.values.resize_for_overwrite(0);
        scratch.declarations.resize_for_overwrite(0);
        // The walker reads the dirty values, and the changed CHECK result if there is one, in
        // place of what the record says. A null pointer leaves the recorded result in force.
        walker.move_to(i, value_slot, &dirty.by_declaration(),
                       check_dirty ? &*check_dirty : nullptr);
        walker.file_line = file_line;
        walker.parse_next(i);
        command_record fresh;
        fresh.file_line = file_line;
        try {
            parse_command_at(walker, command_text, static_cast<int>(i) + 1, guarded, fresh);
        } catch (const interpreter_exception& error) {
            ++parsed;
            // The side arrays after this command have not moved yet: they end where its
            // own entries begin.
            truncate(i, reads_first, value_slot);
            // The parse now ends at this command. An error that had stopped it further on is out
            // of reach, so nothing is resumed.
            stop_at(error, file_line, command_text);
            return true;
        }
        ++parsed;
        if (scratch.reads.size() != reads_at - reads_first || walker.code.records.size() != 1 ||
            scratch.values.size() != (sets ? 1U : 0U)) {
            return false;  // read otherwise than before: not expected, but then parse it whole
        }
        const std::uint32_t set_before = command_here.named;
        command_here = fresh;
        code = walker.code.records.front();
        // The counts were found equal above, so the new reads fit exactly over the old ones and no
        // later entry shifts.
        std::copy(scratch.reads.begin(), scratch.reads.end(), record.reads.begin() + reads_first);
        if (sets) {
            const set_value now = scratch.values[0];
            record.values[value_slot] = now;
            // The variable is as it was only if the same variable was set to the same value. A
            // text from the edited lines counts as changed in any case, since equal offsets do not
            // mean equal bytes there.
            if (!value_in_region && set_before == fresh.named && same_kept(value_before, now)) {
                dirty.clear(fresh.named);
            } else {
                dirty.set(fresh.named,
                          value_of(now, declared_kind(record.commands[fresh.named].kind)),
                          named_until(fresh.named));
            }
        }
        // The same operation means the same result, so later CHECKFAILs need no change; otherwise
        // they follow this CHECK from here on.
        if (fresh.kind == command::check) {
            if (code.operation() == code_before.operation()) {
                check_dirty.reset();
            } else {
                check_dirty = code.operation() == opcode::pass;
            }
        }
    }

    if (stopped_on != 0) {
        // The commands are searched by line and cut below, so any moves still waiting are done
        // first.
        if (!settle()) {
            return false;
        }
        // The parse had stopped at an error on or after these lines, which they and the
        // commands after them no longer meet: it goes on from there, as the whole parse
        // would.
        const std::uint32_t resume_line =
            stopped_on <= made.last_line
                ? static_cast<std::uint32_t>(made.last_line + made.lines_added + 1)
                : static_cast<std::uint32_t>(stopped_on + made.lines_added);
        const std::span<const command_record> now = facts.commands();
        const auto on_line =
            std::lower_bound(now.begin(), now.end(), resume_line,
                             [](const command_record& command_of, std::uint32_t wanted) {
                                 return command_of.file_line < wanted;
                             });
        // The failed line may have left commands, such as a guard whose guarded command was at
        // fault. They are dropped, because the line is read again from its start.
        truncate(static_cast<std::uint32_t>(on_line - now.begin()));
        resume(resume_line);
    }
    return true;
}

// Moves one later command with its reads, its value and its instruction, without parsing. It must
// be called once for each command in ascending order, as the cursors advance with it. False means
// that a text starts in the edited lines and the script has to be parsed whole.
bool incremental_parse::move_command(std::uint32_t index, const later_shift& by,
                                     std::size_t& reads_at, std::size_t& values_at) {
    command_record* const commands = record.commands.data();
    const auto remap = [&by](std::uint32_t named) {
        // no_command is a marker and not an index, so it must not be shifted.
        if (named == no_command || named < by.first) {
            return named;
        }
        return named >= by.last ? static_cast<std::uint32_t>(named + by.commands)
                                : by.region_map[named - by.first];
    };
    // A text of the edited lines that a later command still holds would have made it be
    // parsed again: none is expected here, and one is refused.
    command_record& each = commands[index];
    const auto old_index = static_cast<std::uint32_t>(index - by.commands);
    each.begin = static_cast<std::uint32_t>(each.begin + by.bytes);
    each.file_line = static_cast<std::uint32_t>(each.file_line + by.lines);
    each.named = remap(each.named);
    if ((each.flags & command_record::more_reads) != 0) {
        // The reads still have the old number, which is how this command's are told from the next
        // one's.
        for (; reads_at < record.reads.size() && record.reads[reads_at].command == old_index;
             ++reads_at) {
            extra_read& read = record.reads[reads_at];
            read.command = index;
            read.declaration = remap(read.declaration);
        }
    }
    if (record.keeps_values && sets_variable(each.kind)) {
        set_value& kept = record.values[values_at++];
        kept.command = index;
        // Only a text's value is an offset into the script. Other kinds hold the value itself and
        // must not be shifted.
        if (each.kind == command::force && commands[each.named].kind == command::text &&
            !by.moves(kept.low)) {
            return false;
        }
    }
    return move_instruction(index, by, each.named);
}

// Corrects whatever position an instruction holds, by the unit it is kept in: bytes, commands or
// lines. It returns false only for a text that starts in the edited lines, for which there is no
// new offset.
bool incremental_parse::move_instruction(std::uint32_t index, const later_shift& by,
                                         std::uint32_t named) {
    instruction& code = state.code[index];
    switch (code.operation()) {
        case opcode::print:
        case opcode::print_line:
            // A text in the pool does not lie in the script, so an edit does not move it.
            if (!code.text_in_pool()) {
                if (code.text_length() == instruction::long_text) {
                    // A long text has its offset in a table beside the instruction; it is changed
                    // there and the instruction stays as it is.
                    return by.moves(state.code.long_text_of(code).offset);
                }
                std::uint32_t offset = code.value();
                if (!by.moves(offset)) {
                    return false;
                }
                code = code.with_value(offset);
            }
            break;
        case opcode::jump:
            code = code.with_value(static_cast<std::uint32_t>(code.value() + by.commands));
            break;
        case opcode::jump_to_undeclared:
            // The value here is a file line, as finish() writes it, so it moves by lines and not
            // by commands.
            code = code.with_value(static_cast<std::uint32_t>(code.value() + by.lines));
            break;
        case opcode::end_loop:
            // Holds the command after the LOOP, made from the LOOP's index, which the caller has
            // already remapped.
            code = code.with_value(named + 1);
            break;
        // These hold no position in the script, so there is nothing to move.
        case opcode::pass:
        case opcode::nuke:
        case opcode::pause:
        case opcode::skip_next:
            break;
    }
    return true;
}

// Does the moves the last edit put off. They must be done before anything searches the commands by
// line or index. With nothing waiting it returns true at once.
bool incremental_parse::settle() {
    if (!tail) {
        return true;
    }
    const pending_move moving = std::move(*tail);
    // Cleared before the work starts, so that the same shift is not applied twice, even if a
    // command refuses to move.
    tail.reset();
    std::size_t reads_at = moving.reads_at;
    std::size_t values_at = moving.values_at;
    for (auto i = moving.from; i < record.commands.size(); ++i) {
        if (!move_command(i, moving.by, reads_at, values_at)) {
            return false;
        }
    }
    return true;
}

void incremental_parse::know_where_names_end() {
    if (names_end_known) {
        return;
    }
    // A declaration's own record names nothing: while this pass lasts it holds the
    // declaration's place among them, for the commands that name it to find.
    const std::size_t declared = record.declarations.size();
    // One entry for each declaration: one past the last command that names it.
    names_end = large_array<std::uint32_t>(declared, 0);
    for (std::size_t k = 0; k < declared; ++k) {
        record.commands[record.declarations[k]].named = static_cast<std::uint32_t>(k);
    }
    std::size_t read = 0;
    for (std::uint32_t i = 0; i < record.commands.size(); ++i) {
        const command_record& each = record.commands[i];
        const auto note = [&](std::uint32_t declaration) {
            // The commands are visited in ascending order, so the last write stands: a variable
            // declared at 3 and read at 7 and 9 ends at 10.
            names_end[record.commands[declaration].named] = i + 1;
        };
        if (declares_variable(each.kind)) {
            // A declaration counts as a use of itself, so a variable that nothing reads still gets
            // an end, right after it.
            note(i);
        } else if (each.named != no_command &&
                   (reads_variable(each.kind) || sets_variable(each.kind))) {
            note(each.named);
        }
        // The reads are in command order too, so one cursor serves the whole pass.
        for (; read < record.reads.size() && record.reads[read].command == i; ++read) {
            note(record.reads[read].declaration);
        }
    }
    for (std::size_t k = 0; k < declared; ++k) {
        // The borrowed field is given back, since a declaration names nothing and the rest of the
        // code counts on that.
        record.commands[record.declarations[k]].named = no_command;
    }
    names_end_known = true;
}

std::uint32_t incremental_parse::named_until(std::uint32_t declaration) const {
    // With the ends unknown the answer is no_command, so a dirty value is kept for the whole walk:
    // slower, with the same result.
    return names_end_known ? names_end[first_declaration_of(record, declaration)] : no_command;
}

// Finds the cuts by searching for `count`, so the side arrays must already be in the current
// numbering. In the middle of a walk they are not, and the other overload is given the places.
void incremental_parse::truncate(std::uint32_t count) {
    truncate(count, first_read_of(record, count), first_value_of(record, count));
}

void incremental_parse::truncate(std::uint32_t count, std::size_t reads_kept,
                                 std::size_t values_kept) {
    // Declarations and uses may both be cut off, so the stored ends no longer fit.
    names_end_known = false;
    record.commands.resize_for_overwrite(count);
    state.code.keep_first(count);
    record.reads.resize_for_overwrite(reads_kept);
    record.values.resize_for_overwrite(values_kept);
    // One place cuts both the declarations and the variable table, which keeps their entries
    // paired.
    const std::size_t declared = first_declaration_of(record, count);
    record.declarations.resize_for_overwrite(declared);
    state.variables.entries().keep_first(declared);
    state.labels.keep_first(first_entry_of(state.labels, count));
    state.loops.keep_first(first_entry_of(state.loops, count));
}

void incremental_parse::stop_at(const interpreter_exception& error, std::uint32_t file_line,
                                std::string_view line) {
    // The error is recorded with the line and text held by the source, so both are set first.
    source.line_of_error = tool_line(file_line);
    source.text_of_error = line;
    facts.record_error(error, false);
    // A copy of its own, because finish() clears the recorded error and puts it back from here.
    stop = facts.first_error;
}

void incremental_parse::restore_state_at(std::uint32_t count) {
    // Each variable's value is the one its last setter before `count` left: found going
    // back, once for each.
    variable_table& table = state.variables.entries();
    std::vector<bool> found(count, false);
    // How many variables still lack a value; the search back ends as soon as it reaches 0.
    std::size_t left = table.size();
    std::size_t value = first_value_of(record, count);
    // The test comes before the decrement, so the body sees count - 1 down to 0, and a count of 0
    // does nothing.
    for (std::uint32_t i = count; i-- > 0 && left > 0;) {
        const command_record& each = record.commands[i];
        std::uint32_t declaration = no_command;
        variable now;
        if (declares_variable(each.kind)) {
            declaration = i;
            // A declaration is reached with its variable still open only if nothing before `count`
            // set it, so the initial value is the right one.
            now = initial_value(each.kind);
        } else if (sets_variable(each.kind)) {
            declaration = each.named;
            // The value cursor steps back for every setter, even one whose variable is already
            // settled. For a variable set at 3 and 6 with count 8, the value from 6 is taken and
            // the one from 3 is passed over.
            now =
                value_of(record.values[--value], declared_kind(record.commands[declaration].kind));
        }
        if (declaration != no_command && !found[declaration]) {
            found[declaration] = true;
            --left;
            table.value_at(first_declaration_of(record, declaration)) = now;
        }
    }
    state.last_check_result = check_result_before_command(record, state.code, count);
}

// Goes on as a whole parse would from the start of `file_line`, adding commands after those held.
// The commands must already be cut to the ones before that line, as they define the state restored
// here.
void incremental_parse::resume(std::uint32_t file_line) {
    const auto count = static_cast<std::uint32_t>(record.commands.size());
    restore_state_at(count);
    // A line beyond the last gives an empty rest, so that the parse ends without another command.
    const std::uint32_t from = file_line <= static_cast<std::uint32_t>(facts.file_line_count())
                                   ? facts.line_start(static_cast<int>(file_line))
                                   : static_cast<std::uint32_t>(facts.script.size());
    source.reader = script_reader(facts.script.substr(from), file_line - 1);
    std::string_view line;
    try {
        parse_script(state, source.reader, line, static_cast<int>(count));
    } catch (const interpreter_exception& error) {
        // Counts the command that failed; those that went through before it are added below.
        ++parsed;
        stop_at(error, source.reader.file_line(), line);
    }
    parsed += record.commands.size() - count;
    state.jumps.clear();  // finish() resolves every TELEPORT
    names_end_known = false;
}

// Makes the record what a whole parse of the text would leave, and has to be called after edits
// before the facts are used. It returns false if a waiting command cannot be moved, and the text
// must then be parsed whole.
bool incremental_parse::finish() {
    // What follows from the commands, such as counts and setters, dates from before the edit and
    // is dropped.
    facts.first_error.reset();
    facts.counted = false;
    facts.ran_out = false;
    facts.setters.clear();
    facts.first_setter.clear();
    // As the whole parse ends: every TELEPORT resolved, unless an error ended the parse
    // first; the loop counter that the last LOOP set; whether a NUKE was seen. The
    // commands that the last edit left to move move in the same pass.
    std::uint32_t last_loop = no_command;
    bool nuke = false;
    // When an error ended the parse, no TELEPORT is resolved, not even one whose label was already
    // seen.
    const bool resolving = !stop;
    const auto end_of_parse = [&](std::uint32_t i) {
        command_record& each = record.commands[i];
        each.runs = 0;
        switch (each.kind) {
            case command::loop:
                // Each LOOP overwrites the one before, so the last in the text remains.
                last_loop = i;
                break;
            case command::nuke:
                nuke = true;
                break;
            case command::teleport: {
                const int* target = resolving ? state.labels.find(facts.operand_text(i)) : nullptr;
                if (target != nullptr) {
                    state.code[i] = {opcode::jump, static_cast<std::uint32_t>(*target)};
                    each.named = static_cast<std::uint32_t>(*target);
                } else {
                    // Holds the TELEPORT's own line, and no command is named as its target.
                    state.code[i] = {opcode::jump_to_undeclared, each.file_line};
                    each.named = no_command;
                }
                break;
            }
            case command::fire:
            case command::fireln:
            case command::stun:
            case command::simple:
            case command::decimal:
            case command::text:
            case command::force:
            case command::engage:
            case command::check:
            case command::checkfail:
            case command::label:
            case command::endloop:
                break;
        }
    };
    const auto count = static_cast<std::uint32_t>(record.commands.size());
    // Commands before the tail have their final places; those from there on are moved first. The
    // labels already hold their new indexes, so a TELEPORT before the tail can be given a target
    // beyond it.
    const std::uint32_t moving_from = tail ? tail->from : count;
    for (std::uint32_t i = 0; i < moving_from; ++i) {
        end_of_parse(i);
    }
    if (tail) {
        const pending_move moving = std::move(*tail);
        tail.reset();
        std::size_t reads_at = moving.reads_at;
        std::size_t values_at = moving.values_at;
        for (std::uint32_t i = moving_from; i < count; ++i) {
            // Moved before its end is done, as a TELEPORT's operand is read from the text at the
            // command's new place.
            if (!move_command(i, moving.by, reads_at, values_at)) {
                return false;
            }
            end_of_parse(i);
        }
    }
    // The counter as the last LOOP set it, or 0 in a script without one.
    state.loop_counter =
        last_loop == no_command ? 0 : static_cast<int>(state.code[last_loop].value());
    state.nuke_seen = nuke;
    // The whole parse's reader stands after the text's last line (a missing NUKE is
    // reported there).
    const std::string_view text = facts.script;
    const std::uint32_t last_start = facts.starts[facts.starts.size() - 1];
    // The last line counts only if it has bytes. "a\nb\n" has starts 0, 2 and 4 and size 4, which
    // gives 2; "a\nb" has starts 0 and 2 and size 3, which also gives 2.
    const auto lines =
        static_cast<std::uint32_t>(facts.starts.size() - 1 + (text.size() > last_start ? 1 : 0));
    source.reader = script_reader(text.substr(text.size()), lines);
    if (stop) {
        // The error was kept in `stop` through the edits. With the parse cut short, runs are not
        // counted.
        facts.first_error = stop;
        return true;
    }
    facts.count_after_parse();
    return true;
}

}  // namespace tarnix
