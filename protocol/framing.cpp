#include "framing.h"

#include <charconv>
#include <limits>
#include <optional>

#include "text.h"

namespace tarnix::protocol {

namespace {

// A header line is short; a longer one is refused rather than stored.
constexpr std::size_t longest_header_line = 4096;

enum class line_status { complete, too_long, ended };

// Reads up to "\n"; the "\r" before it, if any, is dropped.
line_status read_header_line(std::istream& input, std::string& line) {
    line.clear();
    for (;;) {
        const int next = input.get();
        if (next == std::char_traits<char>::eof()) {
            return line_status::ended;
        }
        if (next == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line_status::complete;
        }
        if (line.size() == longest_header_line) {
            return line_status::too_long;
        }
        line.push_back(static_cast<char>(next));
    }
}

bool is_content_length(std::string_view name) {
    return upper_case(trimmed(name)) == "CONTENT-LENGTH";
}

std::optional<std::size_t> parse_length(std::string_view text) {
    text = trimmed(text);
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return length;
}

read_result failure(read_status status, std::string problem) {
    return {status, {}, std::move(problem)};
}

}  // namespace

read_result read_message(std::istream& input) {
    std::optional<std::size_t> length;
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
            input.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        if (line.empty()) {
            break;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            problem = "a header line without a colon";
        } else if (is_content_length(std::string_view(line).substr(0, colon))) {
            length = parse_length(std::string_view(line).substr(colon + 1));
            if (!length) {
                problem = "Content-Length is not a number";
            }
        }
    }
    if (problem.empty() && !length) {
        problem = "no Content-Length header";
    }
    if (problem.empty() && *length > largest_body) {
        problem = "Content-Length is too large";
    }
    if (!length || *length > largest_body) {
        return failure(read_status::bad_header, problem);
    }
    // With a usable length the body is read even when another header was wrong, so that
    // the next read starts at the next message.
    std::string body(*length, '\0');
    input.read(body.data(), static_cast<std::streamsize>(body.size()));
    if (static_cast<std::size_t>(input.gcount()) != body.size()) {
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
