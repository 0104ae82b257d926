// The parse's state as it stood at one command of a script parsed before, for the
// incremental parse (incremental_parse.h), which parses a stretch of lines again and
// then the later commands that read what those lines changed. The parse functions of
// commands.cpp read and write it as they do the sequential parse's state: a name is
// known when the parse declared it before that command, or when the lines parsed again
// did; a variable's value is the one its last setter before that command left, the one
// the lines parsed again gave it, or the one the caller says it has there now.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "name_table.h"
#include "parse_record.h"
#include "program.h"
#include "variable.h"

namespace tarnix {

// The value a declaration of `kind` starts with.
variable initial_value(command kind);

// The last CHECK's result before command `index`: a CHECK's own, or the one a CHECKFAIL
// read; false before any.
bool check_result_before_command(const parse_record& record, const program& code,
                                 std::uint32_t index);

// What the parse made of the whole script, read by position.
struct whole_parse {
    const parse_record& record;
    const variable_store& variables;
    const name_table<int>& labels;
    const name_table<int>& loops;
    program& code;
};

class positional_state;

// The variables as the parse functions ask for them (operand.h): by name, as they stood.
class positional_variables {
  public:
    explicit positional_variables(positional_state& owner) : owner(owner) {}
    const variable* find(std::string_view name) const;
    variable* find(std::string_view name);
    bool declare(std::string_view name, const variable& initial);
    std::string_view text_of(text_span span) const;
    text_span span_of(std::string_view text) const;

  private:
    positional_state& owner;
};

// Labels or loops by name, as they stood: those of the whole parse declared before the
// position, and those the lines parsed again declared.
class positional_names {
  public:
    positional_names(const name_table<int>& whole, const positional_state& owner)
        : whole(whole), owner(owner) {}
    const int* find(std::string_view name) const;
    bool insert(std::string_view name, int value);

    struct declared {
        std::string_view name;
        int value;
    };
    // Those the lines parsed again declared, in their order.
    const std::vector<declared>& declared_here() const { return added; }
    void forget() { added.clear(); }

  private:
    const name_table<int>& whole;
    const positional_state& owner;
    std::vector<declared> added;
};

// The records the lines parsed again append, apart from the whole program; texts and
// renderings still go where the whole program keeps them.
class region_code {
  public:
    explicit region_code(program& whole) : whole(whole) {}
    void append(const instruction& record) { records.push_back(record); }
    instruction print_of_script_text(std::string_view text, bool newline) {
        return whole.print_of_script_text(text, newline);
    }
    instruction print_of_new_text(std::string_view text, bool newline) {
        return whole.print_of_new_text(text, newline);
    }
    std::vector<instruction> records;

  private:
    program& whole;
};

// The last CHECK's result, read from the parse only when a CHECKFAIL asks for it.
class lazy_check_result {
  public:
    explicit lazy_check_result(const positional_state& owner) : owner(owner) {}
    explicit operator bool() const;
    lazy_check_result& operator=(bool held) {
        value = held;
        known = true;
        set_here = true;
        return *this;
    }
    // Whether a CHECK of the lines parsed again set it.
    bool set_by_these_lines() const { return set_here; }
    void forget() { known = set_here = false; }

  private:
    const positional_state& owner;
    mutable bool value = false;
    mutable bool known = false;
    bool set_here = false;
};

// A jump that a TELEPORT of the lines parsed again asks for: the parse's end resolves
// every TELEPORT again.
struct positional_jump {
    std::uint32_t index;
    std::string_view label;
};

// A variable the lines parsed again declared, set or read.
struct known_variable {
    std::string_view name;
    std::uint32_t declaration;  // its command's index
    bool declared_here;
    variable before;  // its value at the position, when it was declared before it
};

class positional_state {
  public:
    // The state before command `at` of `whole`, whose first `values_before` values are
    // those of commands before it; what is parsed goes to `region_record`.
    positional_state(const whole_parse& whole, parse_record& region_record, std::uint32_t at,
                     std::size_t values_before);
    positional_state(const positional_state&) = delete;
    positional_state& operator=(const positional_state&) = delete;

    // Moves the position to command `at` and forgets what was parsed: the walk over later
    // commands parses one at a time. `dirty` holds the values, by declaration, that differ
    // there from what the whole record says; `check_result`, when given, the last CHECK's
    // result there.
    void move_to(std::uint32_t at, std::size_t values_before,
                 const std::unordered_map<std::uint32_t, variable>* dirty,
                 const bool* check_result);
    // The command parsed next: its index is what it declares.
    void parse_next(std::uint32_t index);

    // What the parse functions read and write, named as parse_state's members are.
    std::string_view script;
    positional_variables variables{*this};
    positional_names labels;
    positional_names loops;
    region_code code;
    parse_record* record;
    std::uint32_t file_line = 0;
    int loop_counter = 0;
    bool nuke_seen = false;
    lazy_check_result last_check_result{*this};
    std::vector<positional_jump> jumps;
    std::uint32_t declaration_of(const variable* declared) const;

    // The variables the lines parsed again met, in the order they met them, and the value
    // each has now.
    const std::vector<known_variable>& known() const { return met; }
    const variable& value_now(const known_variable& each) const {
        return values_met[static_cast<std::size_t>(&each - met.data())];
    }
    // The value that the variable of `declaration`, declared before the position, has
    // there; the last CHECK's result there.
    variable value_at(std::uint32_t declaration) const;
    bool check_result_at() const;
    std::uint32_t position() const { return before; }

  private:
    friend class positional_variables;
    const variable* known_named(std::string_view name) const;
    variable* add(std::string_view name, std::uint32_t declaration, bool declared_here,
                  const variable& value) const;

    const whole_parse& whole;
    std::uint32_t before;          // the position: the whole parse's names before it count
    std::size_t values_before_at;  // the whole record's values of commands before it
    std::uint32_t current = 0;
    const std::unordered_map<std::uint32_t, variable>* dirty = nullptr;
    const bool* check_result = nullptr;
    mutable std::vector<known_variable> met;
    mutable std::vector<variable> values_met;  // beside `met`; handed out as pointers
    mutable std::unordered_map<std::string_view, std::size_t> by_name;
};

}  // namespace tarnix
