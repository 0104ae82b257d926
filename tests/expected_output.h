// What tarnix writes around a script's own output, spelled once for the tests that
// compare with it, and a way to show bytes in a failure message.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tarnix_test {

inline const std::string dashes = "------------------------------\n";

// The three lines before each script.
inline std::string banner(std::string_view path) {
    return dashes + "running script " + std::string(path) + "\n" + dashes;
}

// The line on standard error for a script that failed with `message`.
inline std::string report(std::string_view message, std::string_view path) {
    return "Interpreter exception: [" + std::string(message) + "] reading script " +
           std::string(path) + "\n";
}

// Control characters and bytes from 0x7f up as \xHH, so that a failure shows CRs and
// NULs; a newline as \n, still ending its line.
inline std::string visible(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n\n";
        } else if (byte < 0x20 || byte >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace tarnix_test
