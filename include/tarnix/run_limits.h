// What a caller may bound in a run: how STUN waits, and how many steps it may take.
#pragma once

#include <cstdint>
#include <functional>

namespace tarnix {

// Waits while a STUN pauses; given the whole seconds that its operand asked for.
using pause_function = std::function<void(int seconds)>;

// Spins until more than `seconds` whole seconds of processor time have passed, as STUN
// does; returns at once for a negative count or when there is no processor clock.
void wait_processor_seconds(int seconds);

struct run_limits {
    pause_function pause = wait_processor_seconds;
    // The run ends after this many steps, for a caller that must finish on any input;
    // a script alone may loop two billion times.
    std::uint64_t step_limit = UINT64_MAX;
};

}  // namespace tarnix
