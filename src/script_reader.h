// Reading a script: the file's bytes, and the lines that are kept from them. Every
// empty line and every line holding a "#" is dropped; nothing else is changed (a
// carriage return before the newline stays in the line, except in a file read on a
// system whose text files end their lines with CR LF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "byte_search.h"
#include "padded_bytes.h"

namespace tarnix {

// The whole file; an interpreter_exception "Cannot open file: " + path when it cannot
// be opened or read (a directory opens but cannot be read). Where text files end their
// lines with CR LF (Windows), each CR LF is read as LF.
padded_bytes read_script_file(const std::string& path);

// Turns each CR LF among the first `length` bytes into LF, in place, and returns the
// new length; a CR not followed by LF stays. Done by hand rather than by the C
// library's text mode, which would also end the file at a Ctrl-Z byte.
std::size_t join_crlf_line_ends(char* bytes, std::size_t length);

// The kept lines of a script, in order, one pass over its bytes.
class script_reader {
  public:
    explicit script_reader(const padded_bytes& script);
    // The kept lines of `part`, which starts a line of a padded script (the file line after
    // `lines_before`) and ends where one ends, for a parse that reads only those lines.
    script_reader(std::string_view part, std::uint32_t lines_before)
        : script(part), line_of_file(lines_before) {}

    // The next kept line; false at the end of the script. Inline: the parse loop calls
    // it for every line.
    bool next(std::string_view& line);

    // The 1-based line of the file that next() returned last. A script has at most
    // 4 GiB, so at most that many lines: the count fits 32 bits unsigned, not an int.
    std::uint32_t file_line() const { return line_of_file; }

  private:
    std::string_view script;
    std::size_t position = 0;
    std::uint32_t line_of_file = 0;
};

inline bool script_reader::next(std::string_view& line) {
    const char* const bytes = script.data();
    const std::size_t size = script.size();
    while (position < size) {
        const std::size_t start = position;
        // One scan finds the line's end or its first "#", whichever comes first.
        std::size_t end = start + until_either(script.substr(start), '\n', '#');
        const bool holds_hash = end < size && bytes[end] == '#';
        if (holds_hash) {
            const void* newline = std::memchr(bytes + end, '\n', size - end);
            end = newline == nullptr
                      ? size
                      : static_cast<std::size_t>(static_cast<const char*>(newline) - bytes);
        }
        position = end == size ? end : end + 1;
        ++line_of_file;
        if (end > start && !holds_hash) {
            line = {bytes + start, end - start};
            return true;
        }
    }
    return false;
}

}  // namespace tarnix
