/*
 * Drives a debug session through its requests and checks the responses and events that come back,
 * down to the printed text. A test usually sends initialize, launch, any breakpoints and then
 * configurationDone, which starts the run; launched() bundles these steps when no breakpoints are
 * needed. request() carries the run on until it stops or ends and hands back what was sent,
 * response first, so front() is the answer and back() tells how the run came to rest. State at a
 * stop is read through further requests: variablesReference 1 lists the script's own variables,
 * and 2 the Run scope, whose first entry is the loop counter.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "driven_session.h"

namespace tarnix::dap {
namespace {

// The last two rows are well-formed requests and fail because of order alone: no initialize has
// been sent, so even threads is refused.
TEST(session, bad_input_gets_an_error_response) {
    const struct {
        const char* body;
        const char* message;
    } cases[] = {
        {"not json", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {R"({"seq": 1, "type": "event", "event": "x"})", "Only requests"},
        {R"({"seq": 1, "type": "request"})", "needs a command"},
        {R"({"seq": "x", "type": "request", "command": 5})", "needs a command"},
        {R"({"seq": 1, "type": "request", "command": "threads"})", "not initialized"},
        {R"({"seq": 1, "type": "request", "command": "launch", "arguments": {}})",
         "not initialized"},
    };
    // A fresh session for each row lets the count of sent messages be exact: one body in, one
    // error response out.
    for (const auto& test : cases) {
        driven_session driven;
        // The body goes in raw, because post() would wrap it in a well-formed request and the
        // malformed rows could not be expressed.
        driven.adapter.handle_body(test.body);
        ASSERT_EQ(driven.sent.size(), 1u) << test.body;
        EXPECT_EQ(driven.sent[0]["type"], "response");
        EXPECT_EQ(driven.sent[0]["success"], false) << test.body;
        // The expected text is searched for within the message, so a row pins down the telling
        // words and not the whole sentence.
        EXPECT_NE(driven.sent[0]["message"].get<std::string>().find(test.message),
                  std::string::npos)
            << test.body << ": " << driven.sent[0]["message"];
    }
    // A broken header leaves no body to parse, so it has an entry point of its own. Here at()
    // throws if nothing was sent, where plain indexing of the empty vector would be undefined.
    driven_session driven;
    driven.adapter.handle_bad_header("no Content-Length header");
    EXPECT_EQ(driven.sent.at(0)["success"], false);
}

// One session serves all the rows, so each row also shows that the refusals before it left the
// session usable. It is initialized but has launched nothing, which is why the run requests answer
// that no script is running.
TEST(session, requests_out_of_place_are_refused_and_the_session_goes_on) {
    driven_session driven;
    driven.request("initialize");
    const struct {
        const char* command;
        json arguments;
        const char* message;
    } cases[] = {
        {"initialize", json::object(), "initialized already"},
        {"stepBack", json::object(), "No script is running"},
        {"flyToTheMoon", json::object(), "Unknown request flyToTheMoon"},
        {"continue", json::object(), "No script is running"},
        {"stackTrace", json::object(), "No script is running"},
        {"launch", json::object(), "\"program\""},
        {"launch", {{"program", 7}}, "\"program\""},
        {"setBreakpoints", {{"breakpoints", "none"}}, "Bad arguments"},
        {"setBreakpoints", {{"breakpoints", {{{"line", 1e30}}}}}, "whole number"},
        {"setBreakpoints", {{"breakpoints", {{{"line", 4294967297}}}}}, "whole number"},
        {"setBreakpoints", {{"lines", {2.5}}}, "whole number"},
        {"setBreakpoints", {{"breakpoints", {7}}}, "Bad arguments"},
        {"evaluate", {{"expression", 3}}, "No script is running"},
    };
    for (const auto& test : cases) {
        const json answer = driven.response(test.command, test.arguments);
        EXPECT_EQ(answer["success"], false) << test.command;
        EXPECT_NE(answer["message"].get<std::string>().find(test.message), std::string::npos)
            << test.command << ": " << answer["message"];
    }
    // Unlike the run requests above, threads needs no running script once the session is
    // initialized.
    EXPECT_EQ(driven.response("threads")["success"], true);
}

// A failed launch sends its error twice over: in the response, and as a report on stderr followed
// by the end of the session's run. For the misspelt script the response also gives the line in the
// file, 3, beside the 2 of the report.
TEST(session, a_script_that_cannot_run_fails_its_launch_and_ends_the_session) {
    const struct {
        const char* script;
        const char* launch_message;
        const char* report;
    } cases[] = {
        {"absent.tnx", "Cannot open file: ", "[Cannot open file: "},
        {"misspelt.tnx", "Illegal Command BOGUS on line 2 (misspelt.tnx, line 3)",
         "[Illegal Command BOGUS on line 2] reading script "},
    };
    for (const auto& test : cases) {
        driven_session driven;
        driven.request("initialize");
        const std::vector<json> messages =
            driven.request("launch", {{"program", fixtures + "/" + test.script}});
        EXPECT_EQ(messages.at(0)["success"], false);
        EXPECT_NE(messages[0]["message"].get<std::string>().find(test.launch_message),
                  std::string::npos)
            << messages[0]["message"];
        // events_of folds neighbouring output events into one, so this list is shorter than the
        // messages themselves. The exit code is read at index 3, after the response and two output
        // events.
        EXPECT_EQ(events_of(messages),
                  (std::vector<std::string>{"output", "exited", "terminated"}));
        EXPECT_NE(printed(messages, "stderr").find(test.report), std::string::npos);
        EXPECT_EQ(messages[3]["body"]["exitCode"], 1);
        // The session still answers after the failed launch, and finished() is checked once the
        // disconnect has been handled.
        EXPECT_EQ(driven.response("disconnect")["success"], true);
        EXPECT_TRUE(driven.adapter.finished());
    }
}

// With no stop on entry and no breakpoints, the whole run happens inside launched(). That helper
// drops the messages of the initialize request, so the initialized event seen here was sent on the
// launch.
TEST(session, runs_to_the_end_with_the_command_line_output) {
    driven_session driven;
    const std::vector<json> messages = driven.launched("tour.tnx");
    EXPECT_EQ(events_of(messages),
              (std::vector<std::string>{"initialized", "output", "exited", "terminated"}));
    const std::string path = fixtures + "/tour.tnx";
    EXPECT_EQ(printed(messages, "stdout"), "------------------------------\nrunning script " +
                                               path +
                                               "\n------------------------------\n"
                                               "pass\npass\npass\nbig\n"
                                               "------------------------------\n");
}

TEST(session, steps_show_where_the_run_goes_and_what_each_line_fixed) {
    driven_session driven;
    driven.launched("tour.tnx", {{"stopOnEntry", true}});
    // (file line about to run, loop counter) after each step from the entry.
    const std::pair<int, int> expected[] = {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {4, 2}, {5, 2},
                                            {4, 1}, {5, 1}, {7, 0}, {7, 0}, {8, 0}, {10, 0}};
    for (const auto& [line, counter] : expected) {
        const std::vector<json> messages = driven.request("next", {{"threadId", 1}});
        ASSERT_EQ(messages.back()["event"], "stopped");
        EXPECT_EQ(messages.back()["body"]["reason"], "step");
        const json frame = driven.response("stackTrace")["body"]["stackFrames"][0];
        EXPECT_EQ(frame["line"], line);
        const json run = driven.response("variables", {{"variablesReference", 2}});
        // The counter is taken by position, so it has to stay the first entry of the Run scope.
        EXPECT_EQ(run["body"]["variables"][0]["value"], std::to_string(counter)) << line;
    }
    // The whole array is compared, so a second variable showing up at this point would fail the
    // test as well as a wrong value for n.
    const json variables = driven.response("variables", {{"variablesReference", 1}});
    EXPECT_EQ(
        variables["body"]["variables"],
        json::parse(R"([{"name": "n", "value": "3", "type": "SIMPLE", "variablesReference": 0}])"));
    EXPECT_EQ(driven.response("evaluate", {{"expression", "n"}})["body"]["result"], "3");
    EXPECT_EQ(driven.response("evaluate", {{"expression", "m"}})["success"], false);
    EXPECT_EQ(driven.response("variables", {{"variablesReference", 9}})["success"], false);
    const std::vector<json> ending = driven.request("continue", {{"threadId", 1}});
    EXPECT_EQ(events_of(ending), (std::vector<std::string>{"output", "exited", "terminated"}));
}

// The editor counts columns from 1 in UTF-16 units, while the script is held as UTF-8 bytes. Each
// é is two bytes but one unit, so the command after the 19 units of the CHECK stands at column 20;
// counting bytes would give 22.
TEST(session, a_guarded_command_stands_at_its_column_in_utf16_units) {
    driven_session driven;
    driven.launched("accents.tnx", {{"stopOnEntry", true}});
    driven.request("next");
    driven.request("next");
    json frame = driven.response("stackTrace")["body"]["stackFrames"][0];
    EXPECT_EQ(frame["line"], 3);
    EXPECT_EQ(frame["column"], 1);
    driven.request("next");
    frame = driven.response("stackTrace")["body"]["stackFrames"][0];
    EXPECT_EQ(frame["line"], 3);
    EXPECT_EQ(frame["column"], 20);  // "CHECK (t == \"été\") " is 19 units, 21 bytes
    EXPECT_EQ(frame["name"], "FIRELN t");
    const json variables = driven.response("variables", {{"variablesReference", 1}});
    // The expected bytes are spelt out so that they do not depend on the encoding of the source. A
    // hex escape takes in as many hex digits as follow it; the t after \xA9 is not one, so the
    // escape ends there.
    EXPECT_EQ(variables["body"]["variables"][0]["value"], "\"\xC3\xA9t\xC3\xA9\"");
}

TEST(session, hit_conditions_stop_on_the_passes_they_name) {
    const struct {
        const char* condition;
        std::vector<int> counters;  // the loop counter at each stop
    } cases[] = {
        {"", {3, 2, 1}},   {"2", {2}},   {">=2", {2, 1}}, {" % 2 ", {2}},
        {"%1", {3, 2, 1}}, {"== 2", {}}, {"0", {}},       {"%0", {}},
    };
    for (const auto& test : cases) {
        driven_session driven;
        driven.request("initialize");
        driven.request("launch", {{"program", fixtures + "/tour.tnx"}});
        const json placed = driven.response(
            "setBreakpoints", {{"source", {{"path", fixtures + "/tour.tnx"}}},
                               {"breakpoints", {{{"line", 4}, {"hitCondition", test.condition}}}}});
        std::vector<int> counters;
        std::vector<json> messages = driven.request("configurationDone");
        // The loop ends by itself, since a run that is over ends its messages with terminated
        // instead of stopped.
        while (messages.back()["event"] == "stopped") {
            const json run = driven.response("variables", {{"variablesReference", 2}});
            counters.push_back(std::stoi(run["body"]["variables"][0]["value"].get<std::string>()));
            messages = driven.request("continue");
        }
        EXPECT_EQ(counters, test.counters) << test.condition;
        // A condition that can never stop must also be reported when it is placed, or the user
        // would wait for a stop with no hint why it does not come.
        if (test.counters.empty()) {
            EXPECT_EQ(placed["body"]["breakpoints"][0]["verified"], false) << test.condition;
        }
    }
}

TEST(session, pause_stops_a_run_and_terminate_ends_it) {
    driven_session driven;
    driven.request("initialize");
    driven.request("launch", {{"program", fixtures + "/spin.tnx"}});
    // The body is handed over directly because request() keeps working while the session is busy,
    // and would not return until the script stopped or ended. One slice of work then leaves the
    // run under way for the pause to interrupt.
    driven.adapter.handle_body(R"({"seq": 90, "type": "request", "command": "configurationDone"})");
    ASSERT_TRUE(driven.adapter.busy());
    driven.adapter.work();
    const std::vector<json> paused = driven.request("pause", {{"threadId", 1}});
    EXPECT_EQ(events_of(paused), (std::vector<std::string>{"stopped"}));
    EXPECT_EQ(paused.back()["body"]["reason"], "pause");
    const json frame = driven.response("stackTrace")["body"]["stackFrames"][0];
    EXPECT_GE(frame["line"], 2);
    const std::vector<json> ended = driven.request("terminate");
    // A run ended by request sends terminated without an exited event, unlike one that reaches its
    // end or fails.
    EXPECT_EQ(events_of(ended), (std::vector<std::string>{"terminated"}));
    EXPECT_EQ(driven.response("next")["success"], false);
}

TEST(session, no_debug_runs_past_entry_and_breakpoints) {
    driven_session driven;
    driven.request("initialize");
    driven.request("launch",
                   {{"program", fixtures + "/tour.tnx"}, {"noDebug", true}, {"stopOnEntry", true}});
    driven.request("setBreakpoints", {{"source", {{"path", fixtures + "/tour.tnx"}}},
                                      {"breakpoints", {{{"line", 4}}}}});
    const std::vector<json> messages = driven.request("configurationDone");
    EXPECT_EQ(events_of(messages), (std::vector<std::string>{"output", "exited", "terminated"}));
}

// The two refusals take different forms: the launch fails as a request, while the breakpoint for
// the other file is answered in the body as unverified, with a message saying why.
TEST(session, a_second_launch_and_another_files_breakpoints_are_refused) {
    driven_session driven;
    driven.launched("tour.tnx", {{"stopOnEntry", true}});
    const std::vector<json> again = driven.request("launch", {{"program", fixtures + "/spin.tnx"}});
    EXPECT_EQ(again.at(0)["success"], false);
    EXPECT_EQ(again.size(), 1u);  // no second initialized event
    const json other = driven.response(
        "setBreakpoints",
        {{"source", {{"path", fixtures + "/spin.tnx"}}}, {"breakpoints", {{{"line", 2}}}}});
    EXPECT_EQ(other["body"]["breakpoints"][0]["verified"], false);
    EXPECT_NE(
        other["body"]["breakpoints"][0]["message"].get<std::string>().find("Only the launched"),
        std::string::npos);
}

// The text after the wait shows that the run got past it. request() works until the run is over,
// so a wait that was not skipped would be sat through here.
TEST(session, a_stun_can_be_skipped) {
    driven_session driven;
    const std::vector<json> messages = driven.launched("stun.tnx", {{"skipStun", true}});
    EXPECT_NE(printed(messages, "stdout").find("waiting\nwoke\n"), std::string::npos);
}

// The three sessions cover the filter left alone, cleared, and set with a name the session does
// not know. With no filter request at all, an error stops the run.
TEST(session, a_run_error_stops_with_its_report_or_ends_the_run_as_the_filter_says) {
    const std::string script = fixtures + "/../../../examples/run_error.tnx";
    const std::string message = "Error: LABEL has not been declared on line 2";
    // The report quotes the path just as it was given to launch, with its ".." parts, so both must
    // be built from the same string.
    const std::string report = "Interpreter exception: [" + message + "] reading script " + script;
    {
        driven_session driven;
        driven.request("initialize");
        driven.request("launch", {{"program", script}});
        const std::vector<json> stopped = driven.request("configurationDone");
        EXPECT_EQ(stopped.back()["body"]["reason"], "exception");
        const json info = driven.response("exceptionInfo", {{"threadId", 1}});
        EXPECT_EQ(info["body"]["description"], "LABEL has not been declared");
        EXPECT_EQ(stopped.back()["body"]["text"], "LABEL has not been declared");
        EXPECT_EQ(info["body"]["breakMode"], "always");
        EXPECT_EQ(info["body"]["details"]["message"], report);
        // Nothing can be run past the error: continuing from this stop puts the report on stderr
        // and ends the run.
        const std::vector<json> ended = driven.request("continue");
        EXPECT_EQ(printed(ended, "stderr"), report + "\n");
        EXPECT_EQ(events_of(ended).back(), "terminated");
    }
    {
        driven_session driven;
        driven.request("initialize");
        driven.request("launch", {{"program", script}});
        const json answer =
            driven.response("setExceptionBreakpoints", {{"filters", json::array()}});
        EXPECT_EQ(answer["body"]["breakpoints"], json::array());
        const std::vector<json> ended = driven.request("configurationDone");
        EXPECT_EQ(events_of(ended), (std::vector<std::string>{"output", "exited", "terminated"}));
        EXPECT_EQ(printed(ended, "stderr"), report + "\n");
        // The exited event with the code comes just before terminated, so it is counted from the
        // back, whatever number of output events precede it.
        EXPECT_EQ(ended[ended.size() - 2]["body"]["exitCode"], 1);
    }
    {
        driven_session driven;
        driven.launched("tour.tnx", {{"stopOnEntry", true}});
        // The answer has one entry per filter, in the order they were sent, and an unknown name
        // does not make the known one fail.
        const json answer =
            driven.response("setExceptionBreakpoints", {{"filters", {"run-errors", "uncaught"}}});
        EXPECT_EQ(answer["body"]["breakpoints"][0]["verified"], true);
        EXPECT_EQ(answer["body"]["breakpoints"][1]["verified"], false);
        EXPECT_EQ(driven.response("exceptionInfo")["success"], false);  // not at an error
    }
}

TEST(session, evaluate_answers_names_conditions_and_expressions_after_the_current_line) {
    // walk.tnx, stopped at its line 8 on the first pass of the inner loop: n is 2, word
    // "ab", the counter 3.
    driven_session driven;
    driven.launched("walk.tnx", {{"stopOnEntry", true}, {"skipStun", true}});
    while (driven.line() != 8) {
        driven.request("next");
    }
    // A bare name or a calculation answers with a value and its type, a comparison with words and
    // no type. The rules are the language's own: n is SIMPLE, so "n * 2" is refused, and "3 < n"
    // fails because the variable has to come first.
    const struct {
        const char* expression;
        const char* result;  // or the error
        const char* type;    // empty for a condition or an error
    } cases[] = {
        {"n", "2", "SIMPLE"},
        {"word", "\"ab\"", "TEXT"},
        {"loop counter", "3", "SIMPLE"},
        {"n > 1", "holds", ""},
        {"loop counter < 2", "does not hold", ""},
        {"word == \"ab\"", "holds", ""},
        {"7 / 2", "3.5", "DECIMAL"},
        {"n * 2", "Expected DECIMAL variable", ""},
        {"3 < n", "Expected variable in CHECK statement", ""},
        {"nothing", "Illegal ENGAGE operation", ""},
    };
    for (const auto& test : cases) {
        const json answer = driven.response("evaluate", {{"expression", test.expression}});
        // An empty type covers both conditions and errors, so the answer itself decides which text
        // is compared. The branch also keeps a failed answer away from the body lookups below, as
        // indexing a const json object by a missing key is undefined.
        if (std::string(test.type).empty() && answer["success"] == false) {
            EXPECT_EQ(answer["message"], test.result) << test.expression;
            continue;
        }
        EXPECT_EQ(answer["body"]["result"], test.result) << test.expression;
        EXPECT_EQ(answer["body"].value("type", ""), test.type) << test.expression;
    }
    // A name declared further down is not a value yet, and the answer says where it is.
    driven_session early;
    early.launched("walk.tnx", {{"stopOnEntry", true}});
    const json later = early.response("evaluate", {{"expression", "word"}});
    EXPECT_EQ(later["success"], false);
    EXPECT_EQ(later["message"], "word is declared on line 3, after this one");
}

TEST(session, restart_reads_the_script_again_and_runs_it_anew) {
    // A name of its own, since other builds' tests may run beside this one.
    const std::string copy =
        testing::TempDir() + "/restarted-" + std::to_string(std::random_device()()) + ".tnx";
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the session next reads it. Opening it this way also empties the file first.
    const auto write = [&copy](const std::string& text) { std::ofstream(copy) << text; };
    write("FIRELN \"first\"\nNUKE\n");
    driven_session driven;
    driven.request("initialize");
    driven.request("launch", {{"program", copy}, {"stopOnEntry", true}});
    driven.request("setBreakpoints",
                   {{"source", {{"path", copy}}}, {"breakpoints", {{{"line", 2}}}}});
    driven.request("configurationDone");
    driven.request("next");
    write("FIRELN \"second\"\n\nNUKE\n");  // the breakpoint's line 2 is now blank
    // The launch arguments outlive the restart, so the new run stops on entry again. The
    // breakpoint is checked against the new text, and its change is sent right after the response,
    // which is why it is found at index 1.
    const std::vector<json> again = driven.request("restart");
    EXPECT_EQ(again.front()["success"], true);
    std::vector<std::string> names = events_of(again);
    EXPECT_EQ(names, (std::vector<std::string>{"breakpoint", "output", "stopped"}));
    EXPECT_EQ(printed(again, "stdout"), "------------------------------\nrunning script " + copy +
                                            "\n------------------------------\n");
    EXPECT_EQ(again[1]["body"]["breakpoint"]["verified"], false);
    EXPECT_EQ(again.back()["body"]["reason"], "entry");
    const std::vector<json> ran = driven.request("continue");
    // Only the new text and the closing rule come out, so the run really started from the file as
    // rewritten.
    EXPECT_EQ(printed(ran, "stdout"), "second\n------------------------------\n");
    // The checks above are EXPECTs, which carry on after a failure, so the copy is removed even
    // then. An ASSERT among them would return before this line.
    std::filesystem::remove(copy);
}

TEST(session, an_unfinished_utf8_character_is_sent_when_the_run_is_terminated) {
    // tail.tnx prints "a" and the first byte of a two-byte character, then waits long.
    driven_session driven;
    driven.launched("tail.tnx", {{"stopOnEntry", true}});
    driven.request("next");
    driven.request("next");
    std::vector<json> messages = driven.request("next");  // the FIRE
    // post() is used since request() would work on until the long wait was over. With interrupting
    // set, the slices below can give way during the wait, so the loop gets through its ten turns.
    driven.post("continue");
    driven.interrupting = true;
    for (int slice = 0; slice < 10; ++slice) {
        driven.adapter.work();  // into the STUN's wait
    }
    // The position is kept as an index because sent grows with the terminate, and growth may
    // invalidate an iterator taken now.
    const std::size_t before = driven.sent.size();
    driven.post("terminate");
    messages.insert(messages.end(), driven.sent.begin() + static_cast<std::ptrdiff_t>(before),
                    driven.sent.end());
    // The lone first byte must arrive exactly once: held back for a second byte that never comes,
    // it is sent when the run is terminated.
    EXPECT_EQ(printed(messages, "stdout"), "a\xC3");
    EXPECT_EQ(events_of(messages).back(), "terminated");
}

TEST(session, a_breakpoint_on_the_last_line_without_a_line_end_is_placed_and_hit) {
    driven_session driven;
    driven.request("initialize");
    const std::string path = fixtures + "/no_final_newline.tnx";
    driven.request("launch", {{"program", path}});
    const json placed = driven.response(
        "setBreakpoints",
        {{"source", {{"path", path}}}, {"breakpoints", {{{"line", 2}}, {{"line", 3}}}}});
    const json& answers = placed["body"]["breakpoints"];
    EXPECT_EQ(answers[0]["verified"], true) << answers[0];
    EXPECT_EQ(answers[1]["verified"], false);
    EXPECT_EQ(answers[1]["message"], "The script has no line 3: it has 2 lines");
    const std::vector<json> messages = driven.request("configurationDone");
    // This is an ASSERT because the reason and the frame read next exist only if the run has
    // stopped.
    ASSERT_EQ(messages.back()["event"], "stopped");
    EXPECT_EQ(messages.back()["body"]["reason"], "breakpoint");
    EXPECT_EQ(driven.response("stackTrace")["body"]["stackFrames"][0]["line"], 2);
}

}  // namespace
}  // namespace tarnix::dap
