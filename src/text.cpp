/*
 * Does on owned strings what the header's inline helpers do.
 */
#include "text.h"

namespace tarnix {

void trim(std::string& text) {
    const std::string_view kept = trimmed(text);
    const auto offset = static_cast<std::size_t>(kept.data() - text.data());
    // The tail goes first: erasing the front would shift its position.
    text.erase(offset + kept.size());
    text.erase(0, offset);
}

std::string upper_case(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = upper_case_letter(c);
    }
    return upper;
}

}  // namespace tarnix
