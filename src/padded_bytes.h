// Bytes followed by zero padding: the one kind of buffer that the parse's and the
// output's 16-byte loads may read past a text's end in.
//
// The rule, for every text inside a padded_bytes (a line, a name, an operand, a text to
// print): a load of up to `padding` bytes may start at any byte of the text or just past
// its last one, and then reads only the buffer's own bytes, the text's and those after
// it, ending at the zeros. No load may start further on, and no other buffer may be
// read past its end.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "large_array.h"

namespace tarnix {

class padded_bytes {
  public:
    static constexpr std::size_t padding = 16;

    padded_bytes() { resize_for_overwrite(0); }

    // A copy of `text`, in a block of exactly its size and the padding, so that a load
    // beyond the rule is a fault that AddressSanitizer sees; or with room for `room` bytes
    // more, for a text that is to be edited.
    static padded_bytes copy_of(std::string_view text, std::size_t room = 0) {
        padded_bytes copy(text.size(), room);
        if (!text.empty()) {
            std::memcpy(copy.data(), text.data(), text.size());
        }
        return copy;
    }

    // Room for `count` bytes, so that appending up to that many moves nothing.
    void reserve(std::size_t count) { bytes.reserve(count + padding); }

    // Sets the size; bytes below it that were not there before are left to be written,
    // and the padding after it is zero again.
    void resize_for_overwrite(std::size_t count) {
        bytes.resize_for_overwrite(count + padding);
        std::memset(bytes.data() + count, 0, padding);
        length = count;
    }

    // Replaces the `removed` bytes at `begin` by `inserted`, which must not lie in these
    // bytes. Growing keeps room for more (an edited text grows by a little at a time), so
    // the bytes move only now and then; data() says where they are.
    void replace(std::size_t begin, std::size_t removed, std::string_view inserted) {
        const std::size_t count = length - removed + inserted.size();
        if (count + padding > bytes.capacity()) {
            reserve(count + count / 8 + (std::size_t{1} << 16));
        }
        char* const at = bytes.data() + begin;
        if (inserted.size() != removed) {
            std::memmove(at + inserted.size(), at + removed, length - begin - removed);
        }
        if (!inserted.empty()) {
            std::memcpy(at, inserted.data(), inserted.size());
        }
        resize_for_overwrite(count);
    }

    void append(std::string_view text) {
        const std::size_t start = length;
        resize_for_overwrite(length + text.size());
        char* const to = bytes.data() + start;
        // Mostly a number's rendering: a few bytes, cheaper copied than passed to memcpy.
        if (text.size() <= padding) {
            for (std::size_t i = 0; i < text.size(); ++i) {
                to[i] = text[i];
            }
        } else {
            std::memcpy(to, text.data(), text.size());
        }
    }

    char* data() { return bytes.data(); }
    const char* data() const { return bytes.data(); }
    std::size_t size() const { return length; }
    std::string_view view() const { return {bytes.data(), length}; }

  private:
    padded_bytes(std::size_t count, std::size_t room) {
        bytes.reserve(count + room + padding);
        resize_for_overwrite(count);
    }

    large_array<char> bytes;  // the `length` bytes, then `padding` zeros
    std::size_t length = 0;
};

}  // namespace tarnix
