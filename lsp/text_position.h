// Where things are in a document. The protocol counts lines from 0 and columns in
// UTF-16 code units; scripts are bytes, so a line's bytes are read as UTF-8, and a
// byte that is no part of a valid UTF-8 sequence counts as one unit.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tarnix::lsp {

// The lines of a text, split at "\n" as scripts are (a "\r" stays in its line).
class line_index {
  public:
    explicit line_index(std::string_view text);

    // Always at least one: an empty text is one empty line.
    int line_count() const { return static_cast<int>(starts.size()); }
    // The bytes of 0-based line `line`, without its "\n".
    std::string_view line(int line) const;
    // The byte offset where 0-based line `line` starts.
    std::size_t start_of(int line) const { return starts[static_cast<std::size_t>(line)]; }
    // The 0-based line holding byte `offset`.
    int line_of(std::size_t offset) const;

  private:
    std::string_view text;
    std::vector<std::size_t> starts;
};

// The UTF-16 units of the first `bytes` bytes of `line`.
int utf16_column(std::string_view line, std::size_t bytes);

// The byte offset in `line` of UTF-16 column `units`; the line's end when it lies
// beyond it, and the start of a character when it falls inside one.
std::size_t byte_column(std::string_view line, int units);

}  // namespace tarnix::lsp
