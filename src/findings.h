// The language's traps, found in what the parse read: notes on the first error that say
// its likely cause, warnings about lines that do not do what they seem to, and hints
// about names nothing uses.
#pragma once

#include <vector>

#include "script_facts.h"
#include "tarnix/finding.h"

namespace tarnix {

// Adds to `found` the notes on the script's first error and the warnings and hints
// about its traps.
void find_traps(const script_facts& facts, std::vector<finding>& found);

}  // namespace tarnix
