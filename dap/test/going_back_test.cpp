// Going back: stepBack and reverseContinue land where a forward run stood, with the hit
// counts it had there, and nothing printed or logged is sent twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driven_session.h"

namespace tarnix::dap {
namespace {

json with_breakpoints(const std::string& script, json breakpoints) {
    return {{"source", {{"path", fixtures + "/" + script}}},
            {"breakpoints", std::move(breakpoints)}};
}

// Launches `script` with `breakpoints` set before the run starts; the messages of the
// start of the run.
std::vector<json> launch_with(driven_session& driven, const std::string& script, json breakpoints,
                              json arguments = json::object()) {
    driven.request("initialize");
    arguments["program"] = fixtures + "/" + script;
    driven.request("launch", arguments);
    driven.request("setBreakpoints", with_breakpoints(script, std::move(breakpoints)));
    return driven.request("configurationDone");
}

// The loop counter at the stop `messages` ended with, or -99 when the run ended.
int counter_after(driven_session& driven, const std::vector<json>& messages) {
    if (messages.back()["event"] != "stopped") {
        return -99;
    }
    return std::stoi(driven.run_variable("loop counter"));
}

TEST(going_back, hit_counts_are_as_they_stood_at_each_step) {
    // passes.tnx arrives at line 4 six times, the counter at 6, 5, 4, 3, 2, 1; "%2"
    // stops on the second, fourth and sixth arrival.
    driven_session driven;
    launch_with(driven, "passes.tnx", {{{"line", 4}, {"hitCondition", "%2"}}});
    EXPECT_EQ(driven.run_variable("loop counter"), "5");
    EXPECT_EQ(counter_after(driven, driven.request("continue")), 3);
    // Back over the fourth arrival un-counts it: the next arrival is the fourth again.
    EXPECT_EQ(driven.request("stepBack").back()["body"]["reason"], "step");
    EXPECT_EQ(driven.line(), 5);
    EXPECT_EQ(driven.run_variable("loop counter"), "4");
    EXPECT_EQ(counter_after(driven, driven.request("continue")), 3);
    // Back to the previous stop a forward run makes, then to the start, then forward.
    std::vector<json> back = driven.request("reverseContinue");
    EXPECT_EQ(back.back()["body"]["reason"], "breakpoint");
    EXPECT_EQ(counter_after(driven, back), 5);
    back = driven.request("reverseContinue");
    EXPECT_EQ(back.back()["body"]["reason"], "entry");
    EXPECT_EQ(driven.line(), 1);
    EXPECT_EQ(driven.run_variable("commands run"), "0");
    EXPECT_EQ(counter_after(driven, driven.request("continue")), 5);
    EXPECT_EQ(counter_after(driven, driven.request("continue")), 3);
    EXPECT_EQ(counter_after(driven, driven.request("continue")), 1);
    EXPECT_EQ(counter_after(driven, driven.request("continue")), -99);
}

TEST(going_back, reverse_continue_stops_where_each_kind_of_hit_count_stopped) {
    const struct {
        const char* hit_condition;
        std::vector<int> going_back;  // the counters at each reverseContinue from the end
    } cases[] = {
        {"", {1, 2, 3, 4, 5, 6}},
        {"3", {4}},
        {">=5", {1, 2}},
        {"%3", {1, 4}},
    };
    for (const auto& test : cases) {
        driven_session driven;
        // The last arrival is the stop to go back from: stepped onto, so counted.
        launch_with(driven, "passes.tnx", {{{"line", 4}, {"hitCondition", test.hit_condition}}},
                    {{"stopOnEntry", true}});
        while (driven.line() != 4 || driven.run_variable("loop counter") != "1") {
            driven.request("next");
        }
        driven.request("next");
        std::vector<int> counters;
        for (;;) {
            const std::vector<json> back = driven.request("reverseContinue");
            if (back.back()["body"]["reason"] == "entry") {
                break;
            }
            counters.push_back(counter_after(driven, back));
        }
        EXPECT_EQ(counters, test.going_back) << test.hit_condition;
        EXPECT_EQ(driven.run_variable("commands run"), "0");
    }
}

TEST(going_back, nothing_printed_or_logged_is_sent_twice) {
    driven_session driven;
    std::vector<json> all =
        launch_with(driven, "passes.tnx",
                    {{{"line", 4}, {"logMessage", "pass, counter {loop counter}"}}, {{"line", 5}}},
                    {{"stopOnEntry", true}});
    const auto take = [&all](std::vector<json> messages) {
        all.insert(all.end(), messages.begin(), messages.end());
    };
    take(driven.request("continue"));  // to line 5, after the first pass
    take(driven.request("continue"));
    take(driven.request("stepBack"));
    take(driven.request("stepBack"));
    take(driven.request("reverseContinue"));
    const std::string sent_before = printed(all, "stdout");
    EXPECT_EQ(printed(all, "console"), "pass, counter 6\npass, counter 5\n");
    // Going over the same steps again prints and logs nothing until it passes them.
    take(driven.request("continue"));
    EXPECT_EQ(printed(all, "stdout"), sent_before);
    take(driven.request("continue"));
    take(driven.request("continue"));
    EXPECT_EQ(printed(all, "console"), "pass, counter 6\npass, counter 5\npass, counter 4\n");
    for (int left = 0; left < 4; ++left) {  // passes 4, 5 and 6, then the end
        take(driven.request("continue"));
    }
    EXPECT_EQ(events_of(all).back(), "terminated");
    EXPECT_EQ(printed(all, "stdout"), "------------------------------\nrunning script " + fixtures +
                                          "/passes.tnx\n------------------------------\n" +
                                          "pass\npass\npass\npass\npass\npass\n"
                                          "------------------------------\n");
}

TEST(going_back, the_run_scope_counts_the_bytes_printed_with_the_banner) {
    driven_session driven;
    driven.launched("passes.tnx", {{"stopOnEntry", true}});
    const std::size_t banner_size =
        std::size_t{2} * 31 + std::string("running script /passes.tnx\n").size() + fixtures.size();
    EXPECT_EQ(driven.run_variable("bytes printed"), std::to_string(banner_size));
    for (int step = 0; step < 4; ++step) {
        driven.request("next");  // past the first FIRELN
    }
    EXPECT_EQ(driven.run_variable("bytes printed"), std::to_string(banner_size + 5));
    driven.request("stepBack");
    EXPECT_EQ(driven.run_variable("bytes printed"), std::to_string(banner_size));
    EXPECT_EQ(driven.run_variable("commands run"), "3");
}

TEST(going_back, a_new_breakpoint_counts_from_where_the_run_stands) {
    driven_session driven;
    driven.launched("passes.tnx", {{"stopOnEntry", true}});
    for (int step = 0; step < 6; ++step) {
        driven.request("next");  // at line 4 on the second pass
    }
    ASSERT_EQ(driven.run_variable("loop counter"), "5");
    driven.request("setBreakpoints",
                   with_breakpoints("passes.tnx", {{{"line", 4}, {"hitCondition", "1"}}}));
    // The arrival it was set at is not one of its own: the next one is its first.
    EXPECT_EQ(counter_after(driven, driven.request("continue")), 4);
    // Going back before it was set, it counts nothing there: no forward run stopped.
    EXPECT_EQ(driven.request("reverseContinue").back()["body"]["reason"], "entry");
    EXPECT_EQ(counter_after(driven, driven.request("continue")), 4);
}

}  // namespace
}  // namespace tarnix::dap
