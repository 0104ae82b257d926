// The protocol's lines over a document's text: CR LF, LF and a lone CR each end a line,
// and columns count UTF-16 units. The analysis keeps byte offsets; position_of and
// offset_of turn them into the protocol's positions and back, here only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnix::lsp {

// A position as the protocol gives it: 0-based line, UTF-16 column.
struct position {
    int line = 0;
    int character = 0;
    friend bool operator==(const position&, const position&) = default;
};

class text_lines {
  public:
    explicit text_lines(std::string_view text);

    int count() const { return static_cast<int>(starts.size()); }
    std::uint32_t start(int line) const { return starts[static_cast<std::size_t>(line)]; }
    // Where line `line`'s own text ends, before its line end.
    std::uint32_t content_end(std::string_view text, int line) const;

    // The position of byte `offset`; an offset inside a CR LF is at its line's end, so
    // that no range covers the CR.
    position position_of(std::string_view text, std::uint32_t offset) const;
    // The offset of a position: its line's end for a column beyond it, the start of a
    // character for a column inside one; none for a line beyond the text.
    std::optional<std::uint32_t> offset_of(std::string_view text, position at) const;
    // As offset_of, with a line beyond the text at the text's end.
    std::uint32_t offset_at_or_end(std::string_view text, position at) const;

    // The bytes an edit of [begin, end) must replace so that it neither starts nor ends
    // inside a CR LF: a line end is changed whole or not at all.
    struct widened {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    static widened whole_line_ends(std::string_view text, std::uint32_t begin, std::uint32_t end);

    // After `removed` bytes at `begin` were replaced by `inserted` bytes, giving `text`:
    // the lines around the edit are found again, and those after it move.
    void update(std::string_view text, std::uint32_t begin, std::uint32_t removed,
                std::uint32_t inserted);

  private:
    // The start of each line: 0, then the offset after each line end.
    std::vector<std::uint32_t> starts;
};

}  // namespace tarnix::lsp
