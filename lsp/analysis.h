// What the server knows about one version of a script: the first error the command
// line would report, and the facts of every parsed line, gathered while the core
// parses it (and, when only the run can tell, while it dry-runs it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "line_facts.h"
#include "text_position.h"
#include "variable.h"

namespace tarnix::lsp {

// A byte range inside one line of the file.
struct line_span {
    int file_line = 0;  // 0-based
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct script_error {
    line_span where;
    std::string message;  // as the command line prints it between its brackets
};

// A value as a variable holds it, copied out of the interpreter.
using held_value = std::variant<int, double, std::string>;

// One parsed command: a line of the file, or the command that a CHECK or CHECKFAIL on
// that line guards.
struct command_site {
    int line_number = 0;  // as messages count lines
    bool guarded = false;
    command kind = command::nuke;
    line_span word;  // the command word
    line_span name;  // the name the command declares, sets or names, when it has one
    std::string name_text;
    std::string printed;  // FIRE, FIRELN
    int pause_seconds = 0;
    bool condition_held = false;
    bool guarded_runs = false;
    int loop_count = 0;
    int target_line = 0;  // ENDLOOP: the line number of its LOOP
};

// A variable's declaration and every value it was given, in line order.
struct variable_history {
    variable_kind kind = variable_kind::simple;
    std::size_t declaration = 0;                     // index in script_analysis::commands()
    std::vector<std::pair<int, held_value>> values;  // (line number, value after it)
};

struct analysis_limits {
    // The dry run stops after this many steps; a loop may run two billion times.
    std::uint64_t dry_run_steps = 5'000'000;
};

class script_analysis {
  public:
    script_analysis(std::string text, const analysis_limits& limits = {});

    // The line index points into the text, so the object stays where it was made.
    script_analysis(const script_analysis&) = delete;
    script_analysis& operator=(const script_analysis&) = delete;

    const std::string& text() const { return script; }

    // The first error the command line would report, or none for a clean script.
    const std::optional<script_error>& error() const { return first_error; }

    const line_index& lines() const { return file_lines; }

    // Every parsed command in order; the parse stops at the first parse error.
    const std::vector<command_site>& commands() const { return sites; }
    // The commands parsed from 0-based file line `file_line`: one, or two for a CHECK
    // or CHECKFAIL with its guarded command; none for a comment, a blank line or a
    // line after a parse error.
    std::vector<const command_site*> commands_on(int file_line) const;
    // The command of line number `line_number`, or nullptr.
    const command_site* command_numbered(int line_number) const;

    // The variable `name` as it stands after 0-based file line `file_line`: none when
    // it is not yet declared there.
    struct variable_state {
        const variable_history* history;
        const held_value* value;
    };
    std::optional<variable_state> variable_after(std::string_view name, int file_line) const;

    const std::unordered_map<std::string, variable_history>& variables() const { return histories; }
    // The LABEL or LOOP of that name, or nullptr.
    const command_site* label(std::string_view name) const;
    const command_site* loop(std::string_view name) const;

  private:
    class recorder;
    void parse_and_check(const analysis_limits& limits);
    line_span whole_line(int file_line) const;
    line_span end_of_file() const;

    std::string script;
    line_index file_lines;
    std::vector<command_site> sites;
    std::unordered_map<std::string, variable_history> histories;
    std::unordered_map<std::string, std::size_t> labels;  // name -> index in sites
    std::unordered_map<std::string, std::size_t> loops;
    std::optional<script_error> first_error;
};

}  // namespace tarnix::lsp
