/*
 * Builds sets of names that are hard on a hash table: many names with one and the same FNV-1a
 * hash, and names whose hashes fill a run of adjacent slots. The first set grows by extending a
 * shared hash state block by block, the second by trying numbered names until the slots are full.
 * Neither uses outside randomness, so results repeat from run to run.
 */
#include "colliding_names.h"

#include <random>
#include <unordered_map>

#include "name_table.h"

namespace tarnix_test {

// Taking the hash as a parameter allows chaining: hashing "ab" equals hashing "b" from the result
// for "a".
std::uint32_t fnv1a(std::uint32_t hash, std::string_view text) {
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
}

namespace {

// Blocks of letters alone are too alike for FNV-1a to collide; these 80 bytes are not.
char block_byte(std::uint32_t random) {
    // Skips '=': a remainder of 20 gives '<', 21 gives '>', and 79 gives 'x'.
    const char c = static_cast<char>('(' + random % 80);
    return c >= '=' ? static_cast<char>(c + 1) : c;
}

}  // namespace

std::vector<std::string> colliding_names(int stages) {
    std::mt19937 random(7);
    std::vector<std::string> names = {"n"};
    std::uint32_t hash = fnv1a(fnv1a_start, "n");
    for (int stage = 0; stage < stages; ++stage) {
        std::unordered_map<std::uint32_t, std::string> seen;
        std::string first;
        std::string second;
        while (first.empty()) {
            std::string block(6, 'a');
            for (char& c : block) {
                c = block_byte(random());
            }
            const auto [found, inserted] = seen.emplace(fnv1a(hash, block), block);
            // Drawing the same block twice is no collision, so the blocks must differ.
            if (!inserted && found->second != block) {
                first = found->second;
                second = block;
            }
        }
        // Either block leads to this same state, so one hash stands for all names so far. Each
        // stage doubles the names and adds 6 characters: 3 stages give 8 names of 19.
        hash = fnv1a(hash, first);
        std::vector<std::string> longer;
        longer.reserve(2 * names.size());
        for (const std::string& name : names) {
            longer.push_back(name + first);
            longer.push_back(name + second);
        }
        names = std::move(longer);
    }
    return names;
}

neighbouring_names names_in_one_run(std::size_t count, std::size_t absent) {
    // Slots are the hash modulo 2^20, so `count` must not exceed 1048576 or the run could never
    // fill.
    constexpr std::uint32_t low_bits = (1u << 20) - 1;
    constexpr char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    constexpr std::uint32_t letters = sizeof alphabet - 1;
    neighbouring_names made;
    made.run.resize(count);
    std::size_t filled = 0;
    std::string name = "L00000";
    // Every name of the form in turn, until each slot of the run has one.
    for (std::uint32_t number = 0; filled < count || made.absent.size() < absent; ++number) {
        std::uint32_t rest = number;
        for (std::size_t i = 1; i < name.size(); ++i, rest /= letters) {
            // Writes the number in base 62, lowest digit first: 63 gives "L11000".
            name[i] = alphabet[rest % letters];
        }
        const std::uint32_t slot = tarnix::unkeyed_hash(name) & low_bits;
        if (slot < count && made.run[slot].empty()) {
            made.run[slot] = name;
            ++filled;
        } else if (slot < absent && made.absent.size() < absent) {
            made.absent.push_back(name);
        }
    }
    return made;
}

}  // namespace tarnix_test
