// The warnings, notes and hints of an analysis, found from its facts and its text.
#pragma once

#include <vector>

#include "tarnix/analysis.h"

namespace tarnix {

// Appends to `found` every trap that `result` shows, in no particular order.
void find_traps(const analysis& result, std::vector<finding>& found);

}  // namespace tarnix
