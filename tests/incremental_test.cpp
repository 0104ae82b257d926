// The incremental analysis against a fresh one: after every edit of a sequence, every
// fact of the edited analysis (its error, findings, each command's view, the counts, the
// lines, what each name names and each variable holds after each line) must equal those
// of an analysis made of the final text.
#include "tarnix/incremental.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "script_generator.h"
#include "tarnix/analysis.h"

namespace tarnix {
namespace {

std::string span_of(byte_span span) {
    return std::string("[")
        .append(std::to_string(span.begin))
        .append(",")
        .append(std::to_string(span.end))
        .append(")");
}

std::string value_of(const analysis& result, const held_value& value) {
    if (const byte_span* text = std::get_if<byte_span>(&value)) {
        return render(result, value) + span_of(*text);
    }
    return std::holds_alternative<std::monostate>(value) ? "-" : render(result, value);
}

// Everything an analysis says of its text, one fact a line.
std::string facts_of(const analysis& result) {
    std::ostringstream out;
    out << "text " << result.text().size() << "\n";
    if (const std::optional<script_error>& error = result.error()) {
        out << "error " << static_cast<int>(error->kind) << " " << error->message << " "
            << error->line_number << " " << error->file_line << " " << span_of(error->span)
            << span_of(error->subject) << error->at_run_time << "\n";
    }
    for (const finding& each : result.findings()) {
        out << "finding " << each.name << " " << each.message << " " << each.file_line << " "
            << span_of(each.span);
        if (each.related) {
            out << " related " << each.related->file_line << span_of(each.related->span)
                << each.related->message;
        }
        if (each.fix) {
            out << " fix " << each.fix->title;
            for (const text_edit& edit : each.fix->edits) {
                out << span_of(edit.range) << edit.replacement;
            }
        }
        out << "\n";
    }
    out << "counted " << result.executions_counted() << result.budget_ran_out() << "\n";
    std::vector<std::string> names;
    for (const command_view each : result.commands()) {
        out << "command " << each.index() << " line " << each.file_line() << " kind "
            << static_cast<int>(each.kind()) << " guarded " << each.guarded() << " word "
            << span_of(each.word()) << " operand " << span_of(each.operand()) << " span "
            << span_of(each.span()) << " name " << span_of(each.name());
        if (const auto declared = each.declaration()) {
            out << " declaration " << declared->index();
        }
        for (const variable_read& read : each.reads()) {
            out << " reads " << static_cast<int>(read.role) << ":" << read.declaration;
        }
        out << " value " << value_of(result, each.value()) << " printed '" << each.printed()
            << "' pause " << each.pause_seconds() << " count " << each.loop_count() << " held "
            << each.condition_held() << each.guard_lets_run();
        if (const auto target = each.target()) {
            out << " target " << target->index();
        }
        out << " runs " << each.runs() << "\n";
        names.emplace_back(result.text_of(each.name()));
    }
    const int lines = result.file_line_count();
    out << "lines " << lines << "\n";
    for (int line = 1; line <= lines; ++line) {
        out << "line " << line << " " << result.line_start(line) << " "
            << result.file_line_text(line).size() << " runs " << result.runs_of_line(line) << "\n";
    }
    for (const std::string& name : names) {
        const auto index = [](const std::optional<command_view>& found) {
            return found ? static_cast<long>(found->index()) : -1L;
        };
        out << "name " << name << " " << index(result.declaration(name)) << " "
            << index(result.label(name)) << " " << index(result.loop(name));
        for (int line = 1; line <= lines; ++line) {
            if (const auto state = result.variable_after(name, line)) {
                out << " " << line << ":" << state->declaration.index() << ","
                    << state->last_set.index() << "=" << value_of(result, state->value);
            }
        }
        out << "\n";
    }
    return out.str();
}

// Lines the edits put in, most of them good after the declarations that open the
// scripts below: values set and read, guards, loops, jumps, texts, comments and blank
// lines, CR LF; and some that fail, or declare, label or loop a name again.
const std::vector<std::string> declarations = {"SIMPLE n\n", "SIMPLE m\n", "DECIMAL r\n",
                                               "TEXT t\n", "TEXT s\n"};
const std::vector<std::string> lines_to_edit_in = {
    "FORCE n = 3\n",
    "FORCE n = 4\n",
    "FORCE m = 7\n",
    "FORCE s = t\n",
    "FIRELN s\n",
    "FORCE r = 2.5\n",
    "FORCE t = \"caf\xC3\xA9\"\n",
    "FORCE t = \"\"\n",
    "ENGAGE n = n + 1\n",
    "ENGAGE m = n * 2\n",
    "ENGAGE r = r + 0.5\n",
    "FIRE n\n",
    "FIRELN m\n",
    "FIRELN t\n",
    "FIRE r\n",
    "FIRELN \"inserted\"\n",
    "STUN n\n",
    "CHECK (n > 3) FIRELN \"big\"\n",
    "CHECK (n < 3) ENGAGE m = m + 1\n",
    "CHECK (t == \"x\") FIRE t\n",
    "CHECK (r > 1) ENGAGE m = m + 1\n",
    "CHECKFAIL FIRE \"small\"\n",
    "CHECKFAIL ENGAGE n = n - 1\n",
    "TELEPORT end\n",
    "CHECK (n == 4) TELEPORT end\n",
    "NUKE\n",
    "# a comment\n",
    "FIRELN \"#\"\n",
    "\n",
    "FORCE n = 5\r\n",
};
// Lines that declare, label or loop a name, which a second time or in the wrong place
// fails; and lines that fail.
const std::vector<std::string> risky_lines = {
    "LOOP l (2 TIMES)\n", "ENDLOOP l\n",        "LOOP k (n TIMES)\n", "ENDLOOP k\n", "LABEL end\n",
    "SIMPLE a\n",         "TEXT b\n",           "FORCE a = 2\n",      "FIRELN a\n",  "FIRE n\r\n",
    "PRINT n\n",          "ENGAGE n = 1 / 0\n", "FORCE x = 1\n",
};

const std::string& random_line(std::mt19937& random) {
    return random() % 6 == 0 ? risky_lines[random() % risky_lines.size()]
                             : lines_to_edit_in[random() % lines_to_edit_in.size()];
}

// Bits of lines, for edits inside a line.
const std::vector<std::string> pieces = {"n",    "m", " ", "=", "1",     "0",       "\"",    "\n",
                                         "\r\n", "(", ")", "#", "FIRE ", "SIMPLE ", "LOOP ", "E"};

// A script, and whether it names what the lines above name.
std::pair<std::string, bool> random_script(std::mt19937& random) {
    if (random() % 3 == 0) {
        tarnix_test::generator_options options;
        options.commands = 10 + static_cast<int>(random() % (random() % 8 == 0 ? 200 : 30));
        options.error_midway = random() % 6 == 0;
        return {tarnix_test::generate_script(random(), options).text, false};
    }
    std::string text;
    for (const std::string& declaration : declarations) {
        text += declaration;
    }
    for (std::size_t line = random() % 16 + 1; line > 0; --line) {
        text += lines_to_edit_in[random() % lines_to_edit_in.size()];
    }
    return {text + "NUKE\n", true};
}

// The bytes of the line around `offset`: [start, end) with its line end.
std::pair<std::size_t, std::size_t> line_around(const std::string& text, std::size_t offset) {
    const std::size_t start = offset == 0 ? 0 : text.rfind('\n', offset - 1) + 1;
    const std::size_t newline = text.find('\n', offset);
    return {start, newline == std::string::npos ? text.size() : newline + 1};
}

struct edit {
    std::size_t begin;
    std::size_t end;
    std::string replacement;
};

// An edit of `text`; the lines it puts in are the script's own when `own_lines`.
edit random_edit(std::mt19937& random, const std::string& text, bool own_lines) {
    const std::size_t at = random() % (text.size() + 1);
    const auto [start, end] = line_around(text, at);
    const auto [from, to] = line_around(text, random() % (text.size() + 1));
    const std::string line = own_lines ? text.substr(from, to - from) : random_line(random);
    switch (random() % 9) {
        case 0:  // a line in place of another
            return {start, end, line};
        case 1:  // a line inserted
            return {start, start, line};
        case 2:  // a line deleted
            return {start, end, ""};
        case 3:  // a line of the script copied to another place
            return {start, start, text.substr(from, to - from)};
        case 4:
        case 5: {  // a value changed where a digit stands
            const std::size_t digit = text.find_first_of("0123456789", at);
            if (digit != std::string::npos) {
                return {digit, digit + 1, std::to_string(random() % 10)};
            }
            return {at, at, "7"};
        }
        case 6: {  // several lines replaced by several
            std::size_t until = end;
            for (std::size_t more = random() % 4; more > 0 && until < text.size(); --more) {
                until = line_around(text, until).second;
            }
            std::string replacement;
            for (std::size_t more = random() % 4; more > 0; --more) {
                replacement += own_lines ? text.substr(from, to - from) : random_line(random);
            }
            return {start, until, replacement};
        }
        default: {  // bytes of a line replaced by bits of lines
            const std::size_t until = std::min(text.size(), at + random() % 8);
            std::string replacement;
            for (std::size_t piece = random() % 3; piece > 0; --piece) {
                replacement += pieces[random() % pieces.size()];
            }
            return {at, until, replacement};
        }
    }
}

// Edits that each take one path of the incremental parse, with what it parses: the
// edited lines, then the later commands it must, or the whole text.
struct edit_case {
    const char* name;
    const char* before;
    const char* removed;  // the first occurrence of it is replaced
    const char* inserted;
    std::uint64_t commands_parsed;
    bool parsed_whole;
};

const edit_case edit_cases[] = {
    {"a_value_flows_through_its_readers",
     "SIMPLE x\nFORCE x = 1\nENGAGE x = x + 1\nFIRE x\nFIRELN \"a\"\nNUKE\n", "= 1", "= 15", 3,
     false},
    {"a_value_set_back_stops_the_walk", "SIMPLE x\nFORCE x = 1\nFORCE x = 2\nFIRE x\nNUKE\n", "= 1",
     "= 5", 1, false},
    {"an_inserted_line_moves_the_later_ones",
     "SIMPLE x\nFIRE x\nLOOP l (2 TIMES)\nENDLOOP l\nNUKE\n", "FIRE x\n",
     "FIRE x\nFIRELN \"new\"\n", 3, false},
    {"a_deleted_line", "SIMPLE x\nFORCE x = 3\nFIRE x\nTELEPORT on\nFIRE x\nLABEL on\nNUKE\n",
     "FORCE x = 3\n", "", 2, false},
    {"a_text_of_the_same_length_is_read_again",
     "TEXT t\nFORCE t = \"ab\"\nCHECK (t == \"xy\") FIRELN \"same\"\nNUKE\n", "\"ab\"", "\"xy\"", 2,
     false},
    {"a_new_declaration_that_no_later_line_names", "SIMPLE x\nFIRE x\nNUKE\n", "FIRE x\n",
     "FIRE x\nSIMPLE y\n", 3, false},
    {"a_declaration_taken_away_fails_its_first_reader",
     "SIMPLE x\nFIRE \"a\"\nFIRE x\nFIRE x\nNUKE\n", "SIMPLE x\n", "", 2, false},
    {"a_variable_of_another_kind", "SIMPLE x\nFORCE x = 2\nFIRE x\nNUKE\n", "SIMPLE", "DECIMAL", 3,
     false},
    {"a_loop_renamed_fails_its_endloop", "LOOP l (2 TIMES)\nFIRE \"a\"\nENDLOOP l\nNUKE\n",
     "LOOP l", "LOOP k", 2, false},
    {"a_label_before_its_teleport_fails_it", "FIRE \"a\"\nTELEPORT nowhere\nNUKE\n", "FIRE \"a\"",
     "LABEL nowhere", 2, false},
    {"a_check_that_holds_now_turns_its_checkfail",
     "SIMPLE x\nCHECK (x > 1) FIRE \"big\"\nCHECKFAIL FIRE \"small\"\nNUKE\n", "x > 1", "x < 1", 2,
     false},
    {"the_last_nuke_taken_away", "FIRE \"a\"\nNUKE\n", "NUKE\n", "", 0, false},
    {"an_error_on_the_edited_line_ends_the_parse", "SIMPLE x\nFIRE x\nFIRE x\nNUKE\n", "FIRE x",
     "FIRE y", 1, false},
    {"an_edit_after_the_error_changes_only_the_text", "FIRE y\nSIMPLE x\nNUKE\n", "NUKE", "NUKE x",
     0, false},
    {"an_error_mended_parses_on_from_it", "SIMPLE x\nPRINT x\nFIRE x\nNUKE\n", "PRINT", "FIRE", 3,
     false},
    {"carriage_returns_in_the_edited_lines", "SIMPLE x\nFORCE x = 1\r\nFIRE x\nNUKE\n", "= 1\r\n",
     "= 2\r\nFORCE x = 3\r\n", 3, false},
    {"a_name_declared_again_further_on_fails_there",
     "FIRE \"a\"\nFIRE \"b\"\nSIMPLE x\nFIRE x\nNUKE\n", "FIRE \"a\"", "SIMPLE x", 2, false},
    {"a_loop_declared_again_further_on_fails_there",
     "FIRE \"a\"\nFIRE \"b\"\nLOOP x (2 TIMES)\nENDLOOP x\nNUKE\n", "FIRE \"a\"",
     "LOOP x (1 TIMES)", 2, false},
};

class incremental_edit : public testing::TestWithParam<edit_case> {};

TEST_P(incremental_edit, parses_what_it_must_and_answers_as_a_fresh_analysis) {
    const edit_case& each = GetParam();
    std::string text = each.before;
    incremental_analysis edited(text);
    edited.current();
    const std::size_t at = text.find(each.removed);
    ASSERT_NE(at, std::string::npos);
    const std::size_t removed = std::string_view(each.removed).size();
    text.replace(at, removed, each.inserted);
    edited.replace(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at + removed),
                   each.inserted);
    EXPECT_EQ(facts_of(edited.current()), facts_of(analysis(text))) << text;
    EXPECT_EQ(edited.counts().whole_parses, each.parsed_whole ? 2U : 1U);
    if (!each.parsed_whole) {
        EXPECT_EQ(edited.counts().commands_parsed, each.commands_parsed);
    }
}

INSTANTIATE_TEST_SUITE_P(incremental_analysis, incremental_edit, testing::ValuesIn(edit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(incremental_analysis, answers_after_every_edit_as_a_fresh_analysis_of_the_text) {
    std::mt19937 random(5);
    std::uint64_t edits = 0;
    std::uint64_t whole_parses = 0;
    for (int round = 0; round < 1200; ++round) {
        // No structured binding, since the lambda below captures it: clang before 16 refuses.
        std::pair<std::string, bool> script = random_script(random);
        std::string& text = script.first;
        const bool pool_names = script.second;
        incremental_analysis edited(text);
        ASSERT_EQ(facts_of(edited.current()), facts_of(analysis(text))) << text;
        for (int step = 0; step < 16; ++step) {
            const edit made = random_edit(random, text, !pool_names);
            const std::string removed = text.substr(made.begin, made.end - made.begin);
            const auto apply = [&](std::size_t begin, std::size_t end,
                                   const std::string& replacement, const char* what) {
                text.replace(begin, end - begin, replacement);
                edited.replace(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end),
                               replacement);
                ASSERT_EQ(edited.text(), text);
                // Sometimes several edits before the analysis is asked for.
                if (random() % 4 != 0) {
                    ASSERT_EQ(facts_of(edited.current()), facts_of(analysis(text)))
                        << "round " << round << " step " << step << ", " << what << " [" << begin
                        << "," << end << ") replaced by '" << replacement << "':\n"
                        << text;
                }
            };
            apply(made.begin, made.end, made.replacement, "edit");
            // An edit that breaks the script is mostly taken back, as a person would.
            const std::optional<script_error> broken = analysis(text).error();
            if (broken && !broken->at_run_time && random() % 8 != 0) {
                apply(made.begin, made.begin + made.replacement.size(), removed, "undo");
            }
        }
        ASSERT_EQ(facts_of(edited.current()), facts_of(analysis(text))) << text;
        edits += edited.counts().edits;
        whole_parses += edited.counts().whole_parses - 1;
    }
    // Most edits are followed without parsing the text whole.
    EXPECT_LT(whole_parses * 10, edits) << whole_parses << " whole parses for " << edits;
}

}  // namespace
}  // namespace tarnix
