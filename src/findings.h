// The language's traps, found in what the parse read: notes on the first error that say
// its likely cause, warnings about lines that do not do what they seem to, and hints
// about names nothing uses. Every quick fix is proved before it is offered.
#pragma once

#include <cstdint>
#include <vector>

#include "script_facts.h"
#include "tarnix/finding.h"

namespace tarnix {

struct trap_options {
    // The steps of the dry run of a mended script, when the script's own was counted.
    std::uint64_t step_budget = 0;
};

// Adds to `found` the notes on the script's first error and the warnings and hints about
// its traps. A fix stays only where it proves itself: the script it mends parses past
// the error or fails otherwise, and gives no finding of the same name, line and message.
// A note that only suggests its fix goes with a fix that does not hold.
void find_traps(const script_facts& facts, std::vector<finding>& found,
                const trap_options& options);

}  // namespace tarnix
