// The changes of a formatting as a unified diff, which patch(1) applies and people read.
#pragma once

#include <string>
#include <string_view>

namespace tarnix::fmt {

// The unified diff from `before` to `after`, two texts with the same number of lines
// whose lines correspond one for one, as formatting leaves them: hunks with three
// lines of context, headed "--- NAME" and "+++ NAME". Empty when the texts are equal.
std::string unified_diff(std::string_view name, std::string_view before, std::string_view after);

}  // namespace tarnix::fmt
