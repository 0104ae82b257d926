// The formatter's proof that a new layout does what the script as written does: both
// texts analysed, their facts compared apart from byte offsets, and the changed lines
// that break it found and kept as written.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnix/analysis.h"
#include "tarnix/finding.h"

namespace tarnix {

// How both sides of the proof are analysed: with the dry run's counts and the values,
// without the traps, which say nothing of what a script does.
inline const analysis_options proof_options{.find_traps = false};

// Whether two analyses, of texts with the same lines one for one, do the same: the same
// first error (kind, message, line number, file line, whether at run time), the same
// commands with the same kinds, names, declarations, reads, values, printed texts,
// pauses, loop counts, conditions, targets and counts of runs.
bool same_behaviour(const analysis& a, const analysis& b);

// `text` with `edits` (in the order of the text, none overlapping) made.
std::string with_edits(std::string_view text, std::span<const text_edit> edits);

// Of `proposed` (edits of whole lines of the text `as_written` analysed, in the order
// of the text), those that together keep its behaviour: while the text with all of them
// made does otherwise, the first edit that breaks the proof is left out. An edit breaks
// it when the text with the edits before it made does what `as_written` does, and with
// that edit made too, does not.
std::vector<text_edit> proved_edits(const analysis& as_written, std::vector<text_edit> proposed);

}  // namespace tarnix
