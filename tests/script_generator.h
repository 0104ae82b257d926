// Scripts made from a seed, for tests that compare what the tools say of a script with
// what it does: loops (nested, and several sharing the one counter), forward jumps (out
// of loops and into them), guards, declarations of every kind, FORCE and ENGAGE, STUNs
// that do not wait, and FIREs whose texts are markers that stand once in the script, so
// that how often a marker stands in the output is how often its line ran. The same seed
// gives the same script on every system: the generator draws from a random sequence of
// its own, never from the standard library's distributions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnix_test {

struct generator_options {
    // About how many commands the script holds (a loop, a guard and its command count
    // one each); the final NUKE comes on top.
    int commands = 40;
    // Loops nest at most this deep.
    int loop_depth = 3;
    // Whether one line somewhere is made to fail: a parse error (often a slip of the hand
    // in a name or a command word, or a stray blank), or a TELEPORT to a label that no
    // line declares, which fails only if the run reaches it.
    bool error_midway = false;
    // Whether command words come in any letter case and lines with blanks around them,
    // and comment and blank lines stand between the commands.
    bool surface_variety = true;
};

struct generated_script {
    std::string text;
    // The file line made to fail, or 0 when none was.
    int error_file_line = 0;
};

generated_script generate_script(std::uint64_t seed, const generator_options& options = {});

// The marker of a FIRE or FIRELN: "[m" followed by its number and "]". No marker stands
// inside another, nor across two printed side by side, nor in a value a script prints.
std::string marker(int number);

// How often `marker` stands in `printed`.
std::size_t occurrences(std::string_view printed, std::string_view marker);

}  // namespace tarnix_test
