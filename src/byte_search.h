// Searches of a text 16 bytes at a time. For texts that lie in padded_bytes every load
// starts at a byte of the text or just past its end, as the padding allows, and a byte
// found beyond the end does not count; a text in memory of its own size only (a tool's
// line) has its last bytes copied into a block of the search's own.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace tarnix {

inline constexpr std::size_t search_step = 16;

// Where a searched text lies: in padded bytes, which a load may read past the text's end,
// or in memory that ends where the text does.
enum class text_memory { padded, plain };

// The 16 bytes of `text` from `start` on, and which of them equal a byte; bytes past
// the text's end never do.
class byte_block {
  public:
    byte_block(std::string_view text, std::size_t start)
        : byte_block(text.data() + start, text.size() - start >= search_step
                                              ? ~std::uint32_t{0}
                                              : (std::uint32_t{1} << (text.size() - start)) - 1) {}

    // All 16 bytes from `from` count, those past the text's end too: for a search that
    // ranges out what it finds there itself, once, rather than masking every block.
    static byte_block unmasked(const char* from) { return byte_block(from, ~std::uint32_t{0}); }

    // The block from `start` on of a text that lies in `memory`.
    template <text_memory memory>
    static byte_block of(std::string_view text, std::size_t start) {
        const std::size_t left = text.size() - start;
        if (memory == text_memory::padded || left >= search_step) {
            return byte_block(text, start);
        }
        char copy[search_step] = {};
        std::memcpy(copy, text.data() + start, left);
        return byte_block(copy, (std::uint32_t{1} << left) - 1);
    }

    // Bit i is set when byte i is `c`.
    std::uint32_t matches(char c) const {
#if defined(__SSE2__)
        return inside & static_cast<std::uint32_t>(
                            _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
#elif defined(__wasm_simd128__)
        return inside & wasm_i8x16_bitmask(wasm_i8x16_eq(bytes, wasm_i8x16_splat(c)));
#else
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < search_step; ++i) {
            mask |= std::uint32_t{bytes[i] == c} << i;
        }
        return inside & mask;
#endif
    }

  private:
    byte_block(const char* from, std::uint32_t inside) : inside(inside) {
#if defined(__SSE2__)
        bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
#elif defined(__wasm_simd128__)
        bytes = wasm_v128_load(from);
#else
        for (std::size_t i = 0; i < search_step; ++i) {
            bytes[i] = from[i];
        }
#endif
    }

    std::uint32_t inside;
#if defined(__SSE2__)
    __m128i bytes;
#elif defined(__wasm_simd128__)
    v128_t bytes;
#else
    char bytes[search_step];
#endif
};

// Where the first `a` or `b` in `text` stands, or text.size() when there is none.
template <text_memory memory = text_memory::padded>
std::size_t until_either(std::string_view text, char a, char b) {
    for (std::size_t start = 0; start < text.size(); start += search_step) {
        const byte_block block = memory == text_memory::padded
                                     ? byte_block::unmasked(text.data() + start)
                                     : byte_block::of<memory>(text, start);
        const std::uint32_t found = block.matches(a) | block.matches(b);
        if (found != 0) {
            const std::size_t at = start + static_cast<std::size_t>(std::countr_zero(found));
            return at < text.size() ? at : text.size();
        }
    }
    return text.size();
}

// Where the first `c` in `text` stands, or text.size() when there is none.
template <text_memory memory = text_memory::padded>
std::size_t until_byte(std::string_view text, char c) {
    return until_either<memory>(text, c, c);
}

}  // namespace tarnix
