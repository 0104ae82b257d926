#include "dap/run_history.h"

#include "tarnix/analysis.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarnix::dap {
namespace {

const std::string fixtures = TARNIX_DAP_FIXTURES;

// A fixture parsed, and its run.
struct script_run {
    explicit script_run(const std::string& script)
        : parsed(analysis::of_file(fixtures + "/" + script,
                                   {.find_traps = false, .count_runs = false})),
          run(parsed) {}
    analysis parsed;
    stepped_run run;
};

// The state after `steps` records of a run started afresh: what going back must reach.
run_snapshot fresh_state(const std::string& script, std::uint64_t steps) {
    script_run fresh(script);
    stepped_run& run = fresh.run;
    std::uint64_t printed = 0;
    output counted([&printed](std::string_view text) { printed += text.size(); });
    if (steps > 0) {
        run.step(counted, [](int) { return true; }, steps, {});
    }
    counted.flush();
    return {run.position(), printed};
}

void expect_same(const run_snapshot& got, const run_snapshot& wanted) {
    EXPECT_EQ(got.position.index, wanted.position.index) << "at step " << wanted.step();
    EXPECT_EQ(got.position.loop_counter, wanted.position.loop_counter)
        << "at step " << wanted.step();
    EXPECT_EQ(got.step(), wanted.step());
    EXPECT_EQ(got.printed, wanted.printed) << "at step " << wanted.step();
}

// Walks forward one record at a time, noting each step, as a debugger's slices do.
std::uint64_t walk_to_the_end(stepped_run& run, run_history& history) {
    std::uint64_t printed = 0;
    output counted([&printed](std::string_view text) { printed += text.size(); });
    while (run.step(counted, [](int) { return true; }, 1, {}) != step_result::ended) {
        counted.flush();
        history.note({run.position(), printed});
    }
    return run.position().records_run;
}

TEST(run_history, reaches_every_earlier_step_exactly_in_any_order) {
    script_run script("walk.tnx");
    stepped_run& run = script.run;
    run_history history(run, {run.position(), 0});
    const std::uint64_t steps = walk_to_the_end(run, history);
    ASSERT_GT(steps, 20u);
    std::vector<std::uint64_t> order;
    for (std::uint64_t step = steps; step-- > 0;) {
        order.push_back(step);  // back one at a time from the end
    }
    std::mt19937 shuffled(7);
    for (int jump = 0; jump < 40; ++jump) {
        order.push_back(shuffled() % steps);
    }
    for (const std::uint64_t step : order) {
        const run_snapshot from = history.checkpoint_before(step);
        expect_same(history.replay(from, step), fresh_state("walk.tnx", step));
        expect_same({run.position(), 0}, {fresh_state("walk.tnx", step).position, 0});
    }
}

TEST(run_history, calls_back_at_each_marked_arrival_after_its_start) {
    script_run script("walk.tnx");
    stepped_run& run = script.run;
    run_history history(run, {run.position(), 0});
    const std::uint64_t steps = walk_to_the_end(run, history);
    std::vector<std::uint8_t> marks(run.record_count(), 0);
    marks[7] = 1;  // FIRELN "in", on each of the inner loop's three passes
    std::vector<std::uint64_t> arrivals;
    history.replay({fresh_state("walk.tnx", 0)}, steps - 1, marks,
                   [&arrivals](const run_snapshot& at) {
                       EXPECT_EQ(at.position.index, 7u);
                       arrivals.push_back(at.step());
                   });
    ASSERT_EQ(arrivals.size(), 3u);
    // From the second arrival on, the first is behind the start and not called again.
    std::vector<std::uint64_t> later;
    history.replay(fresh_state("walk.tnx", arrivals[0]), steps - 1, marks,
                   [&later](const run_snapshot& at) { later.push_back(at.step()); });
    EXPECT_EQ(later, (std::vector<std::uint64_t>{arrivals[1], arrivals[2]}));
}

TEST(run_history, keeps_a_bounded_set_of_checkpoints_close_together_near_the_present) {
    script_run script("many.tnx");
    stepped_run& run = script.run;
    run_history history(run, {run.position(), 0});
    const std::uint64_t steps = walk_to_the_end(run, history);
    ASSERT_EQ(steps, 200'001u);  // the LOOP once, then FIRE and ENDLOOP on each pass
    EXPECT_LE(history.checkpoint_count(), run_history::capacity);
    // The last step is a checkpoint; one a little further back is a short re-run away.
    EXPECT_EQ(history.checkpoint_before(steps - 1).step(), steps - 1);
    EXPECT_GE(history.checkpoint_before(steps - 100).step(), steps - 200);
    // Stepping back one at a time re-runs little, and leaves the bound standing.
    for (std::uint64_t step = steps - 1; step > steps - 300; --step) {
        const run_snapshot from = history.checkpoint_before(step - 1);
        EXPECT_GE(from.step(), step - 300);
        expect_same(history.replay(from, step - 1), fresh_state("many.tnx", step - 1));
    }
    EXPECT_LE(history.checkpoint_count(), run_history::capacity);
    expect_same(history.replay(history.checkpoint_before(12'345), 12'345),
                fresh_state("many.tnx", 12'345));
}

}  // namespace
}  // namespace tarnix::dap
