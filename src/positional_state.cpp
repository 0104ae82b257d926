/*
 * Rebuilds, from the record of a whole parse, what a parse starting at a given command would know:
 * variables and their values, names, and the last check's result. move_to sets the start and drops
 * what an earlier region gathered; parse_next must then precede each command. Variables are
 * fetched lazily: known_named takes one over from the whole parse at its first lookup, with the
 * value that value_at finds. They are held in met and values_met, two arrays that share indices,
 * and by_name maps a name to its index.
 */
#include "positional_state.h"

#include <algorithm>

namespace tarnix {

// The value a declaration of `kind` starts with.
variable initial_value(command kind) {
    switch (kind) {
        case command::decimal:
            return 0.0;
        case command::text:
            return text_span{};
        case command::simple:
        case command::nuke:
        case command::fire:
        case command::fireln:
        case command::stun:
        case command::force:
        case command::engage:
        case command::check:
        case command::checkfail:
        case command::label:
        case command::teleport:
        case command::loop:
        case command::endloop:
            break;
    }
    return 0;
}

const variable* positional_variables::find(std::string_view name) const {
    return owner.known_named(name);
}

// The pointer leads into values_met, so a write through it changes this region's copy and leaves
// the whole parse's variable alone.
variable* positional_variables::find(std::string_view name) {
    return const_cast<variable*>(owner.known_named(name));
}

bool positional_variables::declare(std::string_view name, const variable& initial) {
    if (owner.known_named(name) != nullptr) {
        return false;
    }
    owner.add(name, owner.current, true, initial);
    return true;
}

std::string_view positional_variables::text_of(text_span span) const {
    return owner.script.substr(span.offset, span.length);
}

// The offset is a pointer difference, so `text` must be a view into owner.script itself, not a
// copy of its characters.
text_span positional_variables::span_of(std::string_view text) const {
    return {static_cast<std::uint32_t>(text.data() - owner.script.data()),
            static_cast<std::uint32_t>(text.size())};
}

const int* positional_names::find(std::string_view name) const {
    for (const declared& each : added) {
        if (each.name == name) {
            return &each.value;
        }
    }
    // A name from the whole parse counts only when its value is below the current position: at
    // position 40, a value of 40 gives nullptr.
    const int* found = whole.find(name);
    return found != nullptr && static_cast<std::uint32_t>(*found) < owner.position() ? found
                                                                                     : nullptr;
}

bool positional_names::insert(std::string_view name, int value) {
    if (find(name) != nullptr) {
        return false;
    }
    added.push_back({name, value});
    return true;
}

lazy_check_result::operator bool() const {
    // Worked out at the first use and then kept, since check_result_at may walk back over many
    // commands.
    if (!known) {
        value = owner.check_result_at();
        known = true;
    }
    return value;
}

positional_state::positional_state(const whole_parse& whole, parse_record& region_record,
                                   std::uint32_t at, std::size_t values_before)
    : labels(whole.labels, *this),
      loops(whole.loops, *this),
      code(whole.code),
      record(&region_record),
      whole(whole),
      before(at),
      values_before_at(values_before),
      current(at) {}

void positional_state::move_to(std::uint32_t at, std::size_t values_before,
                               const std::unordered_map<std::uint32_t, variable>* dirty_values,
                               const bool* check) {
    // `dirty_values` and `check` are kept as pointers, so both must outlive the region's parse;
    // either may be null, and the whole parse's record then answers alone.
    before = at;
    current = at;
    values_before_at = values_before;
    dirty = dirty_values;
    check_result = check;
    met.clear();
    values_met.clear();
    by_name.clear();
    labels.forget();
    loops.forget();
    code.records.clear();
    last_check_result.forget();
    jumps.clear();
}

void positional_state::parse_next(std::uint32_t index) {
    current = index;
    // A command looks up at most three names: room for them now, so that the values it
    // holds while it is parsed stay where they are.
    if (values_met.capacity() < values_met.size() + 3) {
        // With 6 values in a capacity of 8, 9 are needed and 16 reserved; doubling keeps such
        // moves rare.
        const std::size_t room = std::max(2 * values_met.capacity(), values_met.size() + 3);
        values_met.reserve(room);
        met.reserve(room);
    }
}

// `declared` must point into values_met as it now stands, because its distance from the start is
// the index into met.
std::uint32_t positional_state::declaration_of(const variable* declared) const {
    return met[static_cast<std::size_t>(declared - values_met.data())].declaration;
}

const variable* positional_state::known_named(std::string_view name) const {
    if (const auto found = by_name.find(name); found != by_name.end()) {
        return &values_met[found->second];
    }
    const variable* in_whole = whole.variables.find(name);
    if (in_whole == nullptr) {
        return nullptr;
    }
    const std::uint32_t declaration =
        whole.record.declarations[whole.variables.ordinal_of(in_whole)];
    if (declaration >= before) {
        return nullptr;  // declared further on, or by the lines parsed again
    }
    return add(name, declaration, false, value_at(declaration));
}

variable* positional_state::add(std::string_view name, std::uint32_t declaration,
                                bool declared_here, const variable& value) const {
    // The size before the push is the index that the new entry takes in both arrays.
    by_name[name] = met.size();
    met.push_back({name, declaration, declared_here, value});
    values_met.push_back(value);
    return &values_met.back();
}

// A dirty value wins; otherwise the last command before the region that set the variable gives it,
// and without one the declaration's initial value holds.
variable positional_state::value_at(std::uint32_t declaration) const {
    if (dirty != nullptr) {
        if (const auto found = dirty->find(declaration); found != dirty->end()) {
            return found->second;
        }
    }
    const large_array<command_record>& commands = whole.record.commands;
    const command declared = commands[declaration].kind;
    // Runs backwards from before - 1 to declaration + 1: with before 10 and declaration 6 it looks
    // at 9, 8 and 7.
    for (std::uint32_t i = before; i-- > declaration + 1;) {
        const command_record& each = commands[i];
        if (sets_variable(each.kind) && each.named == declaration) {
            const set_value* first = whole.record.values.begin();
            const set_value* last = first + values_before_at;
            // Values stand in command order, which permits a binary search; the whole parse must
            // have kept them, as the entry for command i is taken to exist.
            const set_value* kept =
                std::lower_bound(first, last, i, [](const set_value& value, std::uint32_t wanted) {
                    return value.command < wanted;
                });
            return value_of(*kept, declared_kind(declared));
        }
    }
    return initial_value(declared);
}

// Recovers the result from the nearest earlier check's opcode. A CHECK that held became pass,
// while a CHECKFAIL whose condition held became skip_next, so the two tests are opposite. With no
// check before `index` the result is false.
bool check_result_before_command(const parse_record& record, const program& code,
                                 std::uint32_t index) {
    for (std::uint32_t i = index; i-- > 0;) {
        const command kind = record.commands[i].kind;
        if (kind == command::check) {
            return code[i].operation() == opcode::pass;
        }
        if (kind == command::checkfail) {
            return code[i].operation() == opcode::skip_next;
        }
    }
    return false;
}

bool positional_state::check_result_at() const {
    return check_result != nullptr ? *check_result
                                   : check_result_before_command(whole.record, whole.code, before);
}

}  // namespace tarnix
