/*
 * Keeps states of a run, sorted by step, and rebuilds a step between them by running the same run
 * again into an output that counts bytes and prints nothing. note and replay both store through
 * keep, which holds the set to its capacity. A caller passes what checkpoint_before finds to
 * replay, which moves the shared run and leaves it where it ends.
 */
#include "run_history.h"

#include <algorithm>
#include <string_view>

#include "tarnix/output.h"

namespace tarnix::dap {

run_history::run_history(stepped_run& run, const run_snapshot& start)
    : run(run), checkpoints{start} {}

void run_history::note(const run_snapshot& state) {
    keep(state, state.step());
}

void run_history::keep(const run_snapshot& state, std::uint64_t present) {
    const auto later = std::upper_bound(
        checkpoints.begin(), checkpoints.end(), state.step(),
        [](std::uint64_t step, const run_snapshot& kept) { return step < kept.step(); });
    // A replay passes steps that are kept already; a second copy would use up a place for nothing.
    if (later != checkpoints.begin() && std::prev(later)->step() == state.step()) {
        return;
    }
    checkpoints.insert(later, state);
    if (checkpoints.size() <= capacity) {
        return;
    }
    // Drop the checkpoint whose loss widens a gap least, a gap weighing less the further
    // it lies from the present: going back far re-runs far anyway. The start stays.
    const auto distance = [present](std::uint64_t step) {
        return static_cast<double>(step > present ? step - present : present - step) + 1;
    };
    std::size_t cheapest = 1;
    double cheapest_cost = 0;
    for (std::size_t i = 1; i < checkpoints.size(); ++i) {
        const std::uint64_t step = checkpoints[i].step();
        // The last checkpoint has no next one, so its gap ends at the present, or at itself if it
        // lies beyond the present.
        const std::uint64_t next =
            i + 1 < checkpoints.size() ? checkpoints[i + 1].step() : std::max(step, present);
        // With the present at 100 and checkpoints 0, 40, 90 and 96, losing 40 costs 90 / 61, about
        // 1.5, losing 90 costs 56 / 11, about 5.1, and losing 96 costs 10 / 5, or 2: 40 goes.
        const double cost = static_cast<double>(next - checkpoints[i - 1].step()) / distance(step);
        if (i == 1 || cost < cheapest_cost) {
            cheapest = i;
            cheapest_cost = cost;
        }
    }
    checkpoints.erase(checkpoints.begin() + static_cast<std::ptrdiff_t>(cheapest));
}

run_snapshot run_history::replay(const run_snapshot& from, std::uint64_t step,
                                 std::span<const std::uint8_t> marks, const arrival& arrive) {
    run.go_to(from.position);
    std::uint64_t printed = from.printed;
    output counted([&printed](std::string_view text) { printed += text.size(); });
    const stepped_pause_function no_wait = [](int) { return true; };
    // Checkpoints at step - 1, step - 2, step - 4, ...: stepping back again and again
    // then re-runs little each time.
    std::vector<std::uint64_t> waypoints{step};
    // From step 0 to step 10 this adds 9, 8, 6 and 2. The std::min keeps the unsigned subtraction
    // from wrapping if `from` lies past `step`.
    for (std::uint64_t back = 1; back < step - std::min(step, from.step()); back *= 2) {
        waypoints.push_back(step - back);
    }
    std::reverse(waypoints.begin(), waypoints.end());
    run_snapshot at = from;
    for (const std::uint64_t waypoint : waypoints) {
        while (at.step() < waypoint) {
            const step_result result = run.step(counted, no_wait, waypoint - at.step(), marks);
            // Flushed before the snapshot is made, so that its byte count includes what the output
            // still held.
            counted.flush();
            at = {run.position(), printed};
            if (result == step_result::at_stop && arrive) {
                arrive(at);
            } else if (result == step_result::ended) {
                return at;  // only a caller asking past the end gets here
            }
        }
        keep(at, step);
    }
    return at;
}

const run_snapshot& run_history::checkpoint_before(std::uint64_t step) const {
    const auto later = std::upper_bound(
        checkpoints.begin(), checkpoints.end(), step,
        [](std::uint64_t wanted, const run_snapshot& kept) { return wanted < kept.step(); });
    return later == checkpoints.begin() ? checkpoints.front() : *std::prev(later);
}

}  // namespace tarnix::dap
