/*
 * Hashes a text under a 128-bit key. The key is spread over four state words, the text is absorbed
 * eight bytes at a time, and a last word carries the leftover bytes with the length. Three closing
 * rounds then mix the state before it is folded into 64 bits.
 */
#include "name_table.h"

namespace tarnix {

namespace {

// `bits` must lie between 1 and 63: 0 would shift right by 64, which is undefined.
std::uint64_t rotate_left(std::uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

struct sip_state {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = rotate_left(v1, 13);
        v1 ^= v0;
        v0 = rotate_left(v0, 32);
        v2 += v3;
        v3 = rotate_left(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotate_left(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotate_left(v1, 17);
        v1 ^= v2;
        v2 = rotate_left(v2, 32);
    }

    void absorb(std::uint64_t word) {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

// Eight bytes as a little-endian number, whatever the processor's byte order.
std::uint64_t little_endian_word(const char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) {
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return word;
}

}  // namespace

std::uint64_t keyed_hash(std::string_view text, const std::uint64_t (&key)[2]) {
    sip_state state{key[0] ^ 0x736f6d6570736575ull, key[1] ^ 0x646f72616e646f6dull,
                    key[0] ^ 0x6c7967656e657261ull, key[1] ^ 0x7465646279746573ull};
    // Rounds down to a multiple of 8: 13 bytes give 8 here and leave 5 for the last word.
    std::size_t whole = text.size() & ~std::size_t{7};
    for (std::size_t i = 0; i < whole; i += 8) {
        state.absorb(little_endian_word(text.data() + i, 8));
    }
    // At most seven bytes remain, so the top byte is free for the length modulo 256, which
    // separates texts differing only in trailing zero bytes.
    const std::uint64_t last = (static_cast<std::uint64_t>(text.size()) << 56) |
                               little_endian_word(text.data() + whole, text.size() - whole);
    state.absorb(last);
    state.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) {
        state.round();
    }
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

}  // namespace tarnix
