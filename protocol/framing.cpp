#include "protocol/framing.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace tarnix::protocol {

namespace {

// A header line is short; a longer one is refused rather than stored.
constexpr std::size_t longest_header_line = 4096;

constexpr std::string_view content_length = "content-length";

enum class line_status { complete, too_long, ended };

// Reads up to "\n"; the "\r" before it, if any, is dropped. Of a line too long only its
// last part is kept, where the next message's header may stand (see
// content_length_value).
line_status read_header_line(std::istream& input, std::string& line) {
    line.clear();
    std::size_t length = 0;  // of the whole line, of which `line` may hold the end
    for (;;) {
        const int next = input.get();
        if (next == std::char_traits<char>::eof()) {
            return line_status::ended;
        }
        if (next == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
                --length;
            }
            return length > longest_header_line ? line_status::too_long : line_status::complete;
        }
        if (line.size() == 2 * longest_header_line) {
            line.erase(0, longest_header_line);
        }
        line.push_back(static_cast<char>(next));
        ++length;
    }
}

bool is_header_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view skip_blanks(std::string_view text) {
    while (!text.empty() && is_header_blank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

char lower_case(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The value of a Content-Length header on the line, if it holds one. The name need not
// start the line: after a message whose length was unknown, its body is read as a
// header and runs into the next message's first line, and finding the header there
// brings the stream back in step.
std::optional<std::string_view> content_length_value(std::string_view line) {
    std::string lowered(line);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower_case);
    for (std::size_t at = lowered.find(content_length); at != std::string::npos;
         at = lowered.find(content_length, at + 1)) {
        const std::string_view after = skip_blanks(line.substr(at + content_length.size()));
        if (!after.empty() && after.front() == ':') {
            return after.substr(1);
        }
    }
    return std::nullopt;
}

struct declared_length {
    std::uint64_t bytes = 0;  // saturated: a longer number means "more than can be read"
    bool exact = false;       // nothing but blanks after the digits
};

// The leading digits of a Content-Length value; none when it does not start with one.
std::optional<declared_length> parse_length(std::string_view text) {
    text = skip_blanks(text);
    declared_length length;
    std::size_t digits = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        const auto digit = static_cast<std::uint64_t>(text[digits] - '0');
        constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        length.bytes = length.bytes > (most - digit) / 10 ? most : length.bytes * 10 + digit;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    length.exact = skip_blanks(text.substr(digits)).empty();
    return length;
}

// Passes over `bytes` bytes of input; false when it ends first.
bool skip(std::istream& input, std::uint64_t bytes) {
    constexpr auto largest_step =
        static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max() - 1);
    while (bytes > 0) {
        const std::uint64_t step = std::min(bytes, largest_step);
        input.ignore(static_cast<std::streamsize>(step));
        if (static_cast<std::uint64_t>(input.gcount()) != step) {
            return false;
        }
        bytes -= step;
    }
    return true;
}

// Reads `length` bytes into `body`. The whole length is reserved, which costs address
// space only, and filled a piece at a time, so that a length the input does not hold
// costs no more memory than the input, and a true one no copying.
bool read_body(std::istream& input, std::size_t length, std::string& body) {
    constexpr std::size_t piece = std::size_t{1} << 20;
    body.reserve(length);
    while (body.size() < length) {
        const std::size_t start = body.size();
        const std::size_t wanted = std::min(piece, length - start);
        body.resize(start + wanted);
        input.read(body.data() + start, static_cast<std::streamsize>(wanted));
        if (static_cast<std::size_t>(input.gcount()) != wanted) {
            return false;
        }
    }
    return true;
}

read_result failure(read_status status, std::string problem) {
    return {status, {}, std::move(problem)};
}

}  // namespace

read_result read_message(std::istream& input) {
    std::optional<std::uint64_t> length;  // the first usable Content-Length
    std::string problem;
    std::string line;
    bool first_line = true;
    for (;;) {
        const line_status status = read_header_line(input, line);
        if (status == line_status::ended) {
            if (first_line && line.empty()) {
                return failure(read_status::end_of_input, {});
            }
            return failure(read_status::truncated, "the input ended inside a header");
        }
        first_line = false;
        if (status == line_status::too_long) {
            problem = "a header line is too long";
        } else if (line.empty()) {
            break;
        }
        const std::optional<std::string_view> value = content_length_value(line);
        if (!value) {
            if (status == line_status::complete && line.find(':') == std::string::npos) {
                problem = "a header line without a colon";
            }
            continue;
        }
        const std::optional<declared_length> declared = parse_length(*value);
        if (!declared) {
            problem = "Content-Length is not a number";
            continue;
        }
        // A number with something after it still says how far the body goes.
        if (!declared->exact) {
            problem = "Content-Length has text after its number";
        }
        if (!length) {
            length = declared->bytes;
        } else if (*length != declared->bytes) {
            problem = "two different Content-Length headers";
        }
    }
    if (!length) {
        return failure(read_status::bad_header,
                       problem.empty() ? "no Content-Length header" : problem);
    }
    // Whatever was wrong, the declared bytes are passed over, so that the next read
    // starts at the next message.
    if (*length > largest_body) {
        if (!skip(input, *length)) {
            return failure(read_status::truncated, "the input ended inside a message body");
        }
        return failure(read_status::bad_header, "Content-Length is too large");
    }
    std::string body;
    if (!read_body(input, static_cast<std::size_t>(*length), body)) {
        return failure(read_status::truncated, "the input ended inside a message body");
    }
    if (!problem.empty()) {
        return failure(read_status::bad_header, problem);
    }
    return {read_status::message, std::move(body), {}};
}

void write_message(std::ostream& output, std::string_view body) {
    output << "Content-Length: " << body.size() << "\r\n\r\n";
    output.write(body.data(), static_cast<std::streamsize>(body.size()));
    output.flush();
}

}  // namespace tarnix::protocol
