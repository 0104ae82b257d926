// The long explanation of each kind of finding: what it means, a short script that
// shows it and what the command line prints of that script, the finding's message on it,
// and how to mend it. A unit of its own beside the rules table, so that a program that
// never explains a finding (the page's module) carries none of it.
#pragma once

#include <span>
#include <string_view>

namespace tarnix {

struct finding_explanation {
    std::string_view name;       // the rule's
    std::string_view meaning;    // a paragraph
    std::string_view example{};  // a script that shows it; empty for none
    // What the command line prints of the example: on standard output between the banner
    // and the closing dashes, and on standard error (for a script run as example.tnx).
    std::string_view example_output{};
    std::string_view example_report{};
    std::string_view example_message{};  // the finding's message on the example
    std::string_view mend{};
};

// One for every rule, in the order of finding_rules().
std::span<const finding_explanation> finding_explanations();

}  // namespace tarnix
