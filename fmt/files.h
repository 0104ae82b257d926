// The formatter's files: read whole, and replaced at once, so that a reader of the file
// sees either the old text or the new one, never a part.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix::fmt {

struct read_result {
    std::string text;
    std::string problem;  // why it could not be read; empty when it was
};

// The bytes of `stream` up to its end.
read_result read_stream(std::FILE* stream);
// The bytes of the file at `path`.
read_result read_file(const std::string& path);

// Replaces the file at `path` by one holding `text`: written beside it under a name of
// its own and renamed over it, with its mode; its owner becomes the caller, as an editor's
// save makes it. A symbolic link stays, and the file it leads to is replaced; the other
// names of a file with hard links keep the old text. Returns why it failed, or
// nothing when it did not.
std::optional<std::string> replace_file(const std::string& path, std::string_view text);

}  // namespace tarnix::fmt
