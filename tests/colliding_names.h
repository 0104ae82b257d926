// Names crafted so that the name tables' unkeyed hash (32-bit FNV-1a) gives them all
// one value: what a hostile script would use to flood the tables.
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

}  // namespace tarnix_test
