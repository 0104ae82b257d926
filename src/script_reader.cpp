#include "script_reader.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "error.h"
#include "platform.h"
#include "tarnix/lexer.h"

namespace tarnix {

namespace {

// Offsets into a script are 32-bit, which keeps a program's records small.
constexpr std::size_t largest_script = UINT32_MAX;

void check_script_size(std::uintmax_t size) {
    if (size > largest_script) {
        throw std::length_error("script larger than 4 GiB");
    }
}

}  // namespace

padded_bytes read_script_file(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw interpreter_exception(error_kind::cannot_open_file,
                                    std::string(error_text(error_kind::cannot_open_file)) + path);
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    // The size is only a first guess: a file can grow while it is read.
    struct stat status {};
    std::size_t expected = 0;
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        // A file known to be too large is refused before a byte of it is read.
        check_script_size(static_cast<std::uintmax_t>(status.st_size));
        expected = static_cast<std::size_t>(status.st_size);
    }
    padded_bytes contents;
    std::size_t length = 0;
    // Room for one byte more than expected, so that the end of the file shows at once.
    const std::size_t first_room = expected + 1;
    for (std::size_t room = first_room > (1u << 16) ? first_room : (1u << 16);; room *= 2) {
        check_script_size(length);
        contents.resize_for_overwrite(room);
        length += std::fread(contents.data() + length, 1, room - length, file);
        if (length < room) {
            break;
        }
    }
    if (std::ferror(file) != 0) {
        throw interpreter_exception(error_kind::cannot_open_file,
                                    std::string(error_text(error_kind::cannot_open_file)) + path);
    }
    check_script_size(length);
    if constexpr (platform::text_lines_end_with_crlf) {
        length = join_crlf_line_ends(contents.data(), length);
    }
    contents.resize_for_overwrite(length);
    return contents;
}

std::size_t join_crlf_line_ends(char* bytes, std::size_t length) {
    const void* first = std::memchr(bytes, '\r', length);
    if (first == nullptr) {
        return length;
    }
    std::size_t kept = static_cast<std::size_t>(static_cast<const char*>(first) - bytes);
    for (std::size_t i = kept; i < length; ++i) {
        if (bytes[i] != '\r' || i + 1 == length || bytes[i + 1] != '\n') {
            bytes[kept++] = bytes[i];
        }
    }
    return kept;
}

script_reader::script_reader(const padded_bytes& script) : script(script.view()) {}

// The rule next() applies with one scan for a line's end or its "#".
line_reading reading_of_line(std::string_view line) {
    if (line.empty()) {
        return line_reading::dropped_empty;
    }
    return line.find('#') == std::string_view::npos ? line_reading::kept
                                                    : line_reading::dropped_for_hash;
}

}  // namespace tarnix
