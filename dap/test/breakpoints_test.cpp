// Breakpoints: where they hold and why not, where they may stand, when they are placed,
// what logpoints log, and what is said of those a run never stopped at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driven_session.h"

namespace tarnix::dap {
namespace {

// Each case drives a session as a client would: requests go in, and the replies and events that
// come back are checked. A launch reads the script, setBreakpoints gives the lines, and
// configurationDone lets the run go until it stops or ends. The path built here is spelled just as
// the launch's program is, because the session files requested breakpoints under the path the
// client gave; another spelling would be another script to it.
json source_of(const std::string& script) {
    return {{"path", fixtures + "/" + script}};
}

// A final newline gives an editor one more, empty line, and that line is accepted as blank, not
// refused as missing. So with 4 lines and a final newline, 5 is blank and 6 does not exist, while
// with 2 lines and no final newline, 3 is already past the end.
TEST(breakpoints, lines_without_a_command_say_why_counting_lines_as_an_editor_does) {
    const struct {
        const char* script;
        // Counted from 1, so 0 is as far outside the script as 6 is.
        int line;
        const char* message;  // empty for a verified breakpoint
    } cases[] = {
        // lines.tnx: FIRELN, a blank line, a comment, NUKE, and its final newline.
        {"lines.tnx", 1, ""},
        {"lines.tnx", 2, "A blank line runs nothing"},
        {"lines.tnx", 3, "A line holding # is dropped when the script is read: it runs nothing"},
        {"lines.tnx", 4, ""},
        {"lines.tnx", 5, "A blank line runs nothing"},  // after the final newline
        {"lines.tnx", 6, "The script has no line 6: it has 4 lines"},
        {"lines.tnx", 0, "The script has no line 0: it has 4 lines"},
        {"no_final_newline.tnx", 3, "The script has no line 3: it has 2 lines"},
    };
    for (const auto& test : cases) {
        driven_session driven;
        driven.request("initialize");
        driven.request("launch", {{"program", fixtures + "/" + test.script}});
        // Asked after the launch, so the answer itself carries the verdict on the line; before it,
        // the answer could only say that placing has to wait.
        const json placed = driven.response(
            "setBreakpoints", {{"source", source_of(test.script)},
                               {"breakpoints", {{{"line", test.line}}}}})["body"]["breakpoints"][0];
        EXPECT_EQ(placed["verified"], std::string(test.message).empty()) << test.line;
        // The default covers a reply that has no message at all, which is what a verified
        // breakpoint may send.
        EXPECT_EQ(placed.value("message", ""), test.message) << test.script << " " << test.line;
    }
}

TEST(breakpoints, a_hit_count_on_the_first_command_counts_the_arrival_at_launch) {
    const struct {
        const char* hit_condition;
        bool stops;
    } cases[] = {{"", true}, {"1", true}, {"2", false}, {">=2", false}, {"%1", true}};
    for (const auto& test : cases) {
        driven_session driven;
        driven.request("initialize");
        driven.request("launch", {{"program", fixtures + "/tour.tnx"}});
        driven.request("setBreakpoints",
                       {{"source", source_of("tour.tnx")},
                        {"breakpoints", {{{"line", 1}, {"hitCondition", test.hit_condition}}}}});
        // The run starts only here, so the hit condition is in place before the first command is
        // arrived at.
        const std::vector<json> started = driven.request("configurationDone");
        EXPECT_EQ(started.back()["event"], test.stops ? "stopped" : "terminated")
            << test.hit_condition;
    }
}

TEST(breakpoints, those_set_before_the_script_is_read_are_placed_by_an_event) {
    driven_session driven;
    driven.request("initialize");
    // Nothing is launched yet, so neither line can be judged: both are answered unverified, but
    // already with ids.
    const json early = driven.response(
        "setBreakpoints",
        {{"source", source_of("tour.tnx")}, {"breakpoints", {{{"line", 4}}, {{"line", 6}}}}});
    const json& answers = early["body"]["breakpoints"];
    EXPECT_EQ(answers[0]["verified"], false);
    EXPECT_EQ(answers[0]["message"], "Placed once the script is launched and read");
    const std::vector<json> launched =
        driven.request("launch", {{"program", fixtures + "/tour.tnx"}});
    // Only the breakpoint events are kept, in the order sent, to be matched with the early answers
    // by position.
    std::vector<json> changes;
    for (const json& message : launched) {
        if (message["type"] == "event" && message["event"] == "breakpoint") {
            changes.push_back(message["body"]);
        }
    }
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0]["reason"], "changed");
    // The id is what ties the event to the earlier answer, so it has to survive the placing.
    EXPECT_EQ(changes[0]["breakpoint"]["id"], answers[0]["id"]);
    EXPECT_EQ(changes[0]["breakpoint"]["verified"], true);
    EXPECT_EQ(changes[1]["breakpoint"]["id"], answers[1]["id"]);
    EXPECT_EQ(changes[1]["breakpoint"]["verified"], false);  // the comment line
    // The breakpoint events come before initialized, so the client knows the final state of its
    // early breakpoints before it goes on to configure the run.
    EXPECT_EQ(events_of(launched).back(), "initialized");
    EXPECT_EQ(driven.request("configurationDone").back()["body"]["reason"], "breakpoint");
    EXPECT_EQ(driven.line(), 4);
}

TEST(breakpoints, locations_are_the_lines_that_run_a_command_at_its_word) {
    driven_session driven;
    driven.launched("tour.tnx", {{"stopOnEntry", true}});
    const json found = driven.response(
        "breakpointLocations", {{"source", source_of("tour.tnx")}, {"line", 5}, {"endLine", 9}});
    EXPECT_EQ(found["body"]["breakpoints"],
              json::parse(R"([{"line": 5, "column": 1}, {"line": 7, "column": 1},
                              {"line": 8, "column": 1}, {"line": 9, "column": 1}])"));
    // A script other than the one launched gives an empty list, not an error. Without endLine,
    // only the one line is asked about.
    const json other =
        driven.response("breakpointLocations", {{"source", source_of("spin.tnx")}, {"line", 1}});
    EXPECT_EQ(other["body"]["breakpoints"], json::array());
}

TEST(breakpoints, lines_and_columns_are_the_clients_counting_from_zero) {
    driven_session driven;
    driven.request("initialize", {{"linesStartAt1", false}, {"columnsStartAt1", false}});
    driven.request("launch", {{"program", fixtures + "/accents.tnx"}});
    const json placed = driven.response(
        "setBreakpoints", {{"source", source_of("accents.tnx")}, {"breakpoints", {{{"line", 2}}}}});
    EXPECT_EQ(placed["body"]["breakpoints"][0]["line"], 2);
    driven.request("configurationDone");
    json frame = driven.response("stackTrace")["body"]["stackFrames"][0];
    EXPECT_EQ(frame["line"], 2);  // file line 3, the CHECK
    EXPECT_EQ(frame["column"], 0);
    // This step stays on the same line, going from the CHECK to the command it guards, so the
    // column is what tells the two stops apart.
    driven.request("next");
    frame = driven.response("stackTrace")["body"]["stackFrames"][0];
    EXPECT_EQ(frame["column"], 19);  // the guarded FIRELN, at UTF-16 unit 19 from 0
    const json found = driven.response(
        "breakpointLocations", {{"source", source_of("accents.tnx")}, {"line", 0}, {"endLine", 1}});
    EXPECT_EQ(found["body"]["breakpoints"],
              json::parse(R"([{"line": 0, "column": 0}, {"line": 1, "column": 0}])"));
}

TEST(breakpoints, logpoints_log_to_the_console_at_each_pass_without_stopping) {
    driven_session driven;
    driven.request("initialize");
    driven.request("launch", {{"program", fixtures + "/walk.tnx"}, {"skipStun", true}});
    driven.request(
        "setBreakpoints",
        {{"source", source_of("walk.tnx")},
         {"breakpoints",
          {{{"line", 8}, {"logMessage", "{word} n={n} c={loop counter} {{n}} {later} {nope"}},
           {{"line", 9}, {"logMessage", "every other"}, {"hitCondition", "%2"}}}}});
    const std::vector<json> ran = driven.request("configurationDone");
    EXPECT_EQ(events_of(ran).back(), "terminated");
    EXPECT_EQ(printed(ran, "console"),
              "ab n=2 c=3 {n} {later} {nope\n"
              "ab n=2 c=2 {n} {later} {nope\n"
              "every other\n"
              "ab n=2 c=1 {n} {later} {nope\n");
    // Logged text goes out under the console category and must not mix with what the script itself
    // prints.
    EXPECT_EQ(printed(ran, "stdout").find("n="), std::string::npos);
}

TEST(breakpoints, a_run_that_ends_names_the_breakpoints_it_never_stopped_at) {
    driven_session driven;
    driven.request("initialize");
    driven.request("launch", {{"program", fixtures + "/tour.tnx"}});
    driven.request("setBreakpoints", {{"source", source_of("tour.tnx")},
                                      {"breakpoints",
                                       {{{"line", 9}},
                                        {{"line", 4}, {"hitCondition", "5"}},
                                        {{"line", 2}, {"logMessage", "logged"}},
                                        {{"line", 7}}}}});
    std::vector<json> ran = driven.request("configurationDone");
    EXPECT_EQ(driven.line(), 7);
    for (json& each : driven.request("continue")) {
        ran.push_back(std::move(each));
    }
    const std::string console = printed(ran, "console");
    // The logpoint's own output comes earlier in the console, so the comparison starts at the
    // summary and runs to the end of the text: anything printed after it would fail the test.
    EXPECT_EQ(console.substr(console.find("The run")),
              "The run ended without stopping at these breakpoints:\n"
              "  line 9: never reached\n"
              "  line 4: reached, but its hit count 5 never held\n");
    // Without debugging there is nothing to say.
    driven_session plain;
    plain.request("initialize");
    plain.request("launch", {{"program", fixtures + "/tour.tnx"}, {"noDebug", true}});
    plain.request("setBreakpoints",
                  {{"source", source_of("tour.tnx")}, {"breakpoints", {{{"line", 9}}}}});
    EXPECT_EQ(printed(plain.request("configurationDone"), "console"), "");
}

TEST(breakpoints, a_condition_is_read_as_check_reads_it_with_the_loop_counter_by_its_name) {
    // passes.tnx arrives at line 4 six times, the counter at 6, 5, 4, 3, 2, 1; n is 6.
    const struct {
        const char* condition;
        // Counts only the arrivals where the condition holds. "loop counter < 4" holds at 3, 2 and
        // 1, so "2" stops at 2; with "loop counter != 3", "%2" takes the second and fourth of
        // those that hold, 5 and 2.
        const char* hit_condition;
        const char* refusal;        // empty for a verified breakpoint
        std::vector<int> counters;  // the loop counter at each stop
    } cases[] = {
        {"loop counter < 2", "", "", {1}},
        {"loop counter < 4", "2", "", {2}},       // the hit count counts where it holds
        {"loop counter != 3", "%2", "", {5, 2}},  // of 6, 5, 4, 2, 1
        {"n > loop counter", "", "", {5, 4, 3, 2, 1}},
        {"loop counter > n", "", "", {}},  // it may change, so it is placed
        {"n > 5", "", "", {6, 5, 4, 3, 2, 1}},
        {"  ", "", "", {6, 5, 4, 3, 2, 1}},
        {"n < 5", "", "n is 6 on this line: the condition never holds", {}},
        {"n == n", "", "", {6, 5, 4, 3, 2, 1}},
        {"n != n", "", "n is 6 on this line: the condition never holds", {}},
        {"n > x", "", "Expected SIMPLE or DECIMAL variable", {}},
        {"3 < n", "", "Expected variable in CHECK statement", {}},
        {"n", "", "Illegal CHECK condition", {}},
    };
    for (const auto& test : cases) {
        driven_session driven;
        driven.request("initialize");
        driven.request("launch", {{"program", fixtures + "/passes.tnx"}});
        const json placed =
            driven.response("setBreakpoints",
                            {{"source", source_of("passes.tnx")},
                             {"breakpoints",
                              {{{"line", 4},
                                {"condition", test.condition},
                                {"hitCondition", test.hit_condition}}}}})["body"]["breakpoints"][0];
        EXPECT_EQ(placed["verified"], std::string(test.refusal).empty()) << test.condition;
        EXPECT_EQ(placed.value("message", ""), test.refusal) << test.condition;
        std::vector<int> counters;
        std::vector<json> messages = driven.request("configurationDone");
        // Continues from stop to stop until the last message is no longer a stop. A refused
        // breakpoint never stops the run, so its list stays empty.
        while (messages.back()["event"] == "stopped") {
            counters.push_back(std::stoi(driven.run_variable("loop counter")));
            messages = driven.request("continue");
        }
        EXPECT_EQ(counters, test.counters) << test.condition;
    }
}

TEST(breakpoints, going_back_stops_where_a_condition_held_then) {
    driven_session driven;
    driven.request("initialize");
    driven.request("launch", {{"program", fixtures + "/passes.tnx"}, {"stopOnEntry", true}});
    driven.request("setBreakpoints",
                   {{"source", source_of("passes.tnx")},
                    {"breakpoints", {{{"line", 4}, {"condition", "loop counter > 4"}}}}});
    driven.request("configurationDone");
    while (driven.line() != 5 || driven.run_variable("loop counter") != "3") {
        driven.request("next");
    }
    // The condition is judged by the values of each earlier moment, not by the present 3. Going
    // back passes over the arrivals at 3 and 4 and stops at 5, then at 6; with no earlier match
    // left, it ends at the entry.
    driven.request("reverseContinue");
    EXPECT_EQ(driven.line(), 4);
    EXPECT_EQ(driven.run_variable("loop counter"), "5");
    driven.request("reverseContinue");
    EXPECT_EQ(driven.run_variable("loop counter"), "6");
    EXPECT_EQ(driven.request("reverseContinue").back()["body"]["reason"], "entry");
}

TEST(expand_log_message, replaces_names_it_knows_and_keeps_the_rest) {
    const auto value_of = [](std::string_view name) -> std::optional<std::string> {
        // The angle brackets show in the result which parts were replaced, and the name with a
        // space shows that everything between the braces is taken as the name.
        if (name == "a" || name == "loop counter") {
            std::string value = "<";
            return value.append(name).append(">");
        }
        // No value means the name is unknown, and the text then keeps it, braces included, as
        // "{b}" does.
        return std::nullopt;
    };
    const struct {
        const char* message;
        const char* logged;
    } cases[] = {
        {"plain", "plain"}, {"{a}", "<a>"},       {"x{a}y{loop counter}z", "x<a>y<loop counter>z"},
        {"{{a}}", "{a}"},   {"{{{a}}}", "{<a>}"}, {"{b} {a", "{b} {a"},
        {"}{", "}{"},       {"{}", "{}"},
    };
    // Doubled braces are taken in pairs from the left: in "{{{a}}}" the first two give "{", then
    // {a} gives "<a>", and the last two give "}". A brace without a partner and an empty pair are
    // kept as they are.
    for (const auto& test : cases) {
        EXPECT_EQ(expand_log_message(test.message, value_of), test.logged) << test.message;
    }
}

}  // namespace
}  // namespace tarnix::dap
