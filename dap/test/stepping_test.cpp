// Going forward: stepOut, and the paths through a STUN that really waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driven_session.h"

namespace tarnix::dap {
namespace {

// Steps from the entry until the run stands at file line `line` for the `pass`-th time.
void step_to(driven_session& driven, int line, int pass = 1) {
    for (int seen = 0;;) {
        if (driven.line() == line && ++seen == pass) {
            return;
        }
        ASSERT_EQ(driven.request("next").back()["event"], "stopped") << "line " << line;
    }
}

// Runs slices until the run is in a STUN's wait: with a request said to be waiting, the
// wait gives way at once, and the run cannot get past the STUN.
void wait_in_the_stun(driven_session& driven) {
    driven.interrupting = true;
    for (int slice = 0; slice < 10; ++slice) {
        driven.adapter.work();
    }
}

TEST(stepping, step_out_leaves_the_loop_the_run_is_in) {
    // loops.tnx: outer (lines 3-9) holds inner (5-7), which runs twice as the shared
    // counter starts at 2; jumpy (10-12) is left by a TELEPORT to line 13.
    const struct {
        int from_line;
        int pass;
        int breakpoint;  // 0 for none
        int to_line;     // 0 for the end of the run
        const char* reason;
    } cases[] = {
        {6, 1, 0, 8, "step"},          // inner: where its ENDLOOP falls through
        {7, 2, 0, 8, "step"},          // on inner's ENDLOOP, on its last pass
        {4, 1, 0, 10, "step"},         // outer, past the whole of inner
        {8, 1, 0, 10, "step"},         // outer, after inner is done
        {11, 1, 0, 13, "step"},        // jumpy, left by its TELEPORT
        {4, 1, 7, 7, "breakpoint"},    // a breakpoint on the way stops first
        {14, 1, 0, 0, ""},             // outside any loop: to the end
        {2, 1, 11, 11, "breakpoint"},  // ... or to a breakpoint
    };
    for (const auto& test : cases) {
        driven_session driven;
        driven.launched("loops.tnx", {{"stopOnEntry", true}});
        step_to(driven, test.from_line, test.pass);
        if (test.breakpoint != 0) {
            driven.request("setBreakpoints", {{"source", {{"path", fixtures + "/loops.tnx"}}},
                                              {"breakpoints", {{{"line", test.breakpoint}}}}});
        }
        const std::vector<json> out = driven.request("stepOut", {{"threadId", 1}});
        EXPECT_EQ(out.front()["success"], true);
        if (test.to_line == 0) {
            EXPECT_EQ(events_of(out).back(), "terminated") << test.from_line;
            continue;
        }
        ASSERT_EQ(out.back()["event"], "stopped") << test.from_line;
        EXPECT_EQ(out.back()["body"]["reason"], test.reason) << test.from_line;
        EXPECT_EQ(driven.line(), test.to_line) << "from line " << test.from_line;
    }
}

TEST(stepping, a_stun_that_waits_is_stepped_over_and_can_be_cut_short) {
    // short_stun.tnx: FIRELN, STUN 0 (one second of processor time), FIRELN, NUKE.
    {
        // Stepping over it waits, then stops on the next line.
        driven_session driven;
        driven.launched("short_stun.tnx", {{"stopOnEntry", true}});
        driven.request("next");
        const std::vector<json> over = driven.request("next");
        EXPECT_EQ(over.back()["body"]["reason"], "step");
        EXPECT_EQ(driven.line(), 3);
    }
    {
        // A breakpoint just after it stops a run that waited in it.
        driven_session driven;
        driven.request("initialize");
        driven.request("launch", {{"program", fixtures + "/short_stun.tnx"}});
        driven.request("setBreakpoints", {{"source", {{"path", fixtures + "/short_stun.tnx"}}},
                                          {"breakpoints", {{{"line", 3}}}}});
        const std::vector<json> ran = driven.request("configurationDone");
        EXPECT_EQ(ran.back()["body"]["reason"], "breakpoint");
        EXPECT_EQ(driven.line(), 3);
        EXPECT_EQ(printed(ran, "stdout").substr(printed(ran, "stdout").size() - 7), "before\n");
    }
    {
        // A pause cuts into the wait and stops after the STUN; going on does not wait.
        driven_session driven;
        driven.launched("short_stun.tnx", {{"stopOnEntry", true}});
        driven.post("continue");
        wait_in_the_stun(driven);
        const std::vector<json> paused = driven.request("pause");
        EXPECT_EQ(paused.back()["body"]["reason"], "pause");
        driven.interrupting = false;
        EXPECT_EQ(driven.line(), 3);
        EXPECT_EQ(events_of(driven.request("continue")).back(), "terminated");
    }
}

TEST(stepping, a_final_stun_stepped_over_ends_the_run_and_paused_stops_on_it) {
    // final_stun.tnx: SIMPLE a, CHECK (a > 5) NUKE, STUN 0: the STUN is the last record.
    {
        driven_session driven;
        driven.launched("final_stun.tnx", {{"stopOnEntry", true}});
        driven.request("next");
        driven.request("next");
        EXPECT_EQ(driven.line(), 3);
        const std::vector<json> last = driven.request("next");
        EXPECT_EQ(events_of(last).back(), "terminated");
        const json trace = driven.response("stackTrace");
        EXPECT_EQ(trace["success"], false);
        EXPECT_EQ(trace["message"], "No script is running");
    }
    {
        driven_session driven;
        driven.launched("final_stun.tnx", {{"stopOnEntry", true}});
        driven.request("next");
        driven.request("next");
        driven.post("continue");
        wait_in_the_stun(driven);
        const std::vector<json> paused = driven.request("pause");
        driven.interrupting = false;
        ASSERT_EQ(paused.back()["event"], "stopped");
        EXPECT_EQ(paused.back()["body"]["reason"], "pause");
        const json frame = driven.response("stackTrace")["body"]["stackFrames"][0];
        EXPECT_EQ(frame["line"], 3);
        EXPECT_EQ(frame["name"], "STUN 0");
        EXPECT_EQ(driven.run_variable("commands run"), "3");
        EXPECT_EQ(driven.request("stepBack").back()["body"]["reason"], "step");
        EXPECT_EQ(driven.run_variable("commands run"), "2");
        EXPECT_EQ(driven.line(), 3);
    }
}

}  // namespace
}  // namespace tarnix::dap
