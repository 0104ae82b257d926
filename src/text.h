// Text helpers: trimming, upper-casing.
#pragma once

#include <string>
#include <string_view>

namespace tarnix {

// Only the space character counts as a blank.
inline std::string_view trimmed(std::string_view text) {
    if (text.empty() || (text.front() != ' ' && text.back() != ' ')) {
        return text;  // the common case, in two tests
    }
    std::size_t first = 0;
    while (first < text.size() && text[first] == ' ') {
        ++first;
    }
    std::size_t end = text.size();
    while (end > first && text[end - 1] == ' ') {
        --end;
    }
    return text.substr(first, end - first);  // even when empty, it points into text
}
void trim(std::string& text);

// Upper-casing as toupper does in the "C" locale: only a to z change.
constexpr char upper_case_letter(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string upper_case(std::string_view text);

constexpr bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace tarnix
