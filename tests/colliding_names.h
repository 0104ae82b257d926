// Names crafted against the name tables' unkeyed hash (32-bit FNV-1a): what a hostile
// script would use to flood the tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix_test {

// FNV-1a of `text`, continued from `hash`.
std::uint32_t fnv1a(std::uint32_t hash, std::string_view text);
constexpr std::uint32_t fnv1a_start = 2166136261u;

// 2^stages distinct names with one FNV-1a hash, each "n" and then `stages` blocks of
// six bytes, every byte one of "(" to "x" except "=" (so no blank, "#" or "="): a
// valid variable or label name. At every stage a birthday search finds two blocks
// that lead from the same hash to the same hash.
std::vector<std::string> colliding_names(int stages);

// `count` names whose unkeyed hashes are 0, 1, 2, ... in their low 20 bits, so that in
// any table of up to 2^20 slots they fill one run of neighbouring slots without a
// single collision (`count` at most 2^20), and `absent` further names that hash to the run's first
// slots: a lookup of one of those walks the whole run. Names are "L" and five letters or digits.
struct neighbouring_names {
    std::vector<std::string> run;
    std::vector<std::string> absent;
};
neighbouring_names names_in_one_run(std::size_t count, std::size_t absent);

}  // namespace tarnix_test
