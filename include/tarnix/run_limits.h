// What a caller may bound in a run: how STUN waits, and how many steps it may take.
#pragma once

#include <cstdint>
#include <functional>

namespace tarnix {

// Waits while a STUN pauses; given the pause in whole seconds of processor time, which is
// one more than the seconds its operand asks for (the wait ends once more than those
// have passed), and 0 when the operand is negative.
using pause_function = std::function<void(int seconds)>;

// Spins until `seconds` of processor time have passed, as STUN does; returns at once for
// 0 or when there is no processor clock.
void wait_processor_seconds(int seconds);

struct run_limits {
    pause_function pause = wait_processor_seconds;
    // The run ends after this many steps, for a caller that must finish on any input;
    // a script alone may loop two billion times.
    std::uint64_t step_limit = UINT64_MAX;
};

}  // namespace tarnix
