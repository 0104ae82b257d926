// The framing that the editor server and the debugger share: each message is a header
// block ("Content-Length: N", other headers ignored, a blank line) followed by N bytes
// of JSON.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace tarnix::protocol {

enum class read_status {
    message,       // `body` holds one message
    end_of_input,  // the input ended between messages
    truncated,     // the input ended inside a header block or a body
    bad_header,    // a header block with a fault; the next read starts after the body
                   // its Content-Length declares, or after its blank line without one
};

struct read_result {
    read_status status = read_status::end_of_input;
    std::string body;
    std::string problem;  // for truncated and bad_header: what was wrong
};

// Bodies above this size are passed over and reported as a bad header rather than
// allocated.
inline constexpr std::size_t largest_body = std::size_t{1} << 28;

read_result read_message(std::istream& input);

// Writes `body` with its header and flushes.
void write_message(std::ostream& output, std::string_view body);

}  // namespace tarnix::protocol
