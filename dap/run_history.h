// Going back in a stepped run. A run's whole state is where it stands (the record to run
// next, the loop counter, the records run so far) and how many bytes it has printed:
// every value was fixed by the parse, so a run started again from a state it stood at
// passes through the very same states. The history keeps a bounded set of such states,
// closer together near where the run stands, and reaches any earlier step by running
// again from the latest of them before it, silently: nothing is printed and no STUN
// waits. It knows nothing of breakpoints or of the protocol, so that whatever steps a
// script (the debugger, a page) can go back with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "tarnix/stepped_run.h"

namespace tarnix::dap {

struct run_snapshot {
    run_position position;
    std::uint64_t printed = 0;  // bytes printed so far

    // The steps taken: one per record run.
    std::uint64_t step() const { return position.records_run; }
};

class run_history {
  public:
    // At most this many checkpoints are kept, however long the run.
    static constexpr std::size_t capacity = 128;

    // `run` stands at `start`, which stays a checkpoint for good.
    run_history(stepped_run& run, const run_snapshot& start);

    // The run stands at `state`, reached going forward: kept if it improves the spread
    // of the checkpoints around it, the present.
    void note(const run_snapshot& state);

    // Called on a silent run each time the run stands before a record marked in `marks`.
    using arrival = std::function<void(const run_snapshot& at)>;

    // Runs silently from `from`, a state of this run, to step `step` (not before it, and
    // no further than the run has gone), calling `arrive` for each marked arrival after
    // `from` up to and including `step`. The run is left at `step`; the state there is
    // returned. Checkpoints are kept on the way, closer together towards `step`.
    run_snapshot replay(const run_snapshot& from, std::uint64_t step,
                        std::span<const std::uint8_t> marks = {}, const arrival& arrive = {});

    // The latest checkpoint at or before step `step`.
    const run_snapshot& checkpoint_before(std::uint64_t step) const;

    std::size_t checkpoint_count() const { return checkpoints.size(); }

  private:
    void keep(const run_snapshot& state, std::uint64_t present);

    stepped_run& run;
    std::vector<run_snapshot> checkpoints;  // by step
};

}  // namespace tarnix::dap
