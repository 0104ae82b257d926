// Reading a script: the file's bytes, and the lines that are kept from them. Every
// empty line and every line holding a "#" is dropped; nothing else is changed (a
// carriage return before the newline stays in the line, except in a file read on a
// system whose text files end their lines with CR LF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

    // The next kept line; false at the end of the script.
    bool next(std::string_view& line);

    // The 1-based line of the file that next() returned last. A script has at most
    // 4 GiB, so at most that many lines: the count fits 32 bits unsigned, not an int.
    std::uint32_t file_line() const { return line_of_file; }

  private:
    std::string_view script;
    std::size_t position = 0;
    std::uint32_t line_of_file = 0;
};

}  // namespace tarnix
