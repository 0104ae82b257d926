#include "protocol/framing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string_view>

namespace tarnix::protocol {
namespace {

using namespace std::string_view_literals;

TEST(Framing, ReadsMessagesBackToBackWhateverTheHeaderSpelling) {
    std::istringstream input(
        "Content-Length: 2\r\n\r\n{}"
        "content-length:7\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n[1,2,3]"
        "Content-Length: 4\n\nnull"
        "Content-Length:\t1\t\r\n\r\n5"
        // Two headers that agree are one length.
        "Content-Length: 2\r\ncontent-length: 2\r\n\r\n[]");
    for (const char* expected : {"{}", "[1,2,3]", "null", "5", "[]"}) {
        const read_result read = read_message(input);
        ASSERT_EQ(read.status, read_status::message) << read.problem;
        EXPECT_EQ(read.body, expected);
    }
    EXPECT_EQ(read_message(input).status, read_status::end_of_input);
}

TEST(Framing, BadInputIsReportedAndTheNextMessageStillReads) {
    struct case_ {
        std::string_view input;
        read_status status;
        bool next_readable;  // "Content-Length: 2\r\n\r\n{}" follows the bad part
    };
    const case_ cases[] = {
        {"", read_status::end_of_input, false},
        {"Content-Len", read_status::truncated, false},
        {"Content-Length: 5\r\n", read_status::truncated, false},
        {"Content-Length: 50\r\n\r\n{}", read_status::truncated, false},
        {"Content-Type: x\r\n\r\n", read_status::bad_header, true},
        {"Content-Length: twelve\r\n\r\n", read_status::bad_header, true},
        {"Content-Length: -1\r\n\r\n", read_status::bad_header, true},
        {"Content-Length 2\r\n\r\n", read_status::bad_header, true},
        // The body a faulty header still declares is passed over.
        {"Content-Length: 2\x00\r\n\r\n[]"sv, read_status::bad_header, true},
        {"Content-Length: 2 x\r\n\r\n[]", read_status::bad_header, true},
        {"Content-Length: 2\r\nContent-Length: abc\r\n\r\n[]", read_status::bad_header, true},
        {"Content-Length: 2\r\nContent-Length: 3\r\n\r\n[]", read_status::bad_header, true},
        {"Content-Length: 2\r\nX-Bad\r\n\r\n[]", read_status::bad_header, true},
        // A length beyond what is left of the input ends the session.
        {"Content-Length: 99999999999999999999999\r\n\r\n", read_status::truncated, false},
        {"Content-Length: 1000000000000\r\n\r\n{}", read_status::truncated, false},
        // Beyond 64 bits a length stays too large rather than wrapping (to 0 and to 1).
        {"Content-Length: 18446744073709551616\r\n\r\n{}", read_status::truncated, false},
        {"Content-Length: 18446744073709551617\r\n\r\n{}", read_status::truncated, false},
        // A body whose length was not known is read as headers and runs into the next
        // message's first line; that message still reads.
        {"Content-Type: x\r\n\r\n{\"id\":1}", read_status::bad_header, true},
        {"Content-Length: ?\r\n\r\n{\"a\":\"Content-Length\"}", read_status::bad_header, true},
    };
    for (const case_& each : cases) {
        std::string text(each.input);
        if (each.next_readable) {
            text += "Content-Length: 2\r\n\r\n{}";
        }
        std::istringstream input(text);
        const read_result read = read_message(input);
        EXPECT_EQ(read.status, each.status) << each.input;
        if (each.status != read_status::end_of_input) {
            EXPECT_FALSE(read.problem.empty()) << each.input;
        }
        if (each.next_readable) {
            const read_result next = read_message(input);
            EXPECT_EQ(next.status, read_status::message) << each.input;
            EXPECT_EQ(next.body, "{}") << each.input;
        }
    }
}

TEST(Framing, AHeaderLineTooLongIsRefusedWithoutStoringIt) {
    // 4096 bytes is the longest line taken, with or without its "\r".
    for (const char* line_end : {"\r\n", "\n"}) {
        // The name, colon and blank take 11 bytes, so 4085 letters make 4096 before the line end.
        const std::string longest = "X-Padding: " + std::string(4096 - 11, 'a') + line_end;
        std::istringstream input(longest + "Content-Length: 2\r\n\r\n{}" + "X" + longest +
                                 "Content-Length: 2\r\n\r\n{}Content-Length: 2\r\n\r\n[]");
        EXPECT_EQ(read_message(input).status, read_status::message);
        EXPECT_EQ(read_message(input).status, read_status::bad_header);
        const read_result next = read_message(input);
        EXPECT_EQ(next.status, read_status::message);
        EXPECT_EQ(next.body, "[]");
    }
}

// Reads a message refused as a bad header for `problem`, then one that holds `next_body`.
void expect_refused_then_read(std::istream& input, std::string_view problem,
                              std::string_view next_body) {
    const read_result refused = read_message(input);
    EXPECT_EQ(refused.status, read_status::bad_header);
    EXPECT_EQ(refused.problem, problem);
    const read_result next = read_message(input);
    EXPECT_EQ(next.status, read_status::message);
    EXPECT_EQ(next.body, next_body);
}

TEST(Framing, OfAHeaderLineOver8KiBOnlyTheTailIsKept) {
    // A body whose length was unknown is read as a header line and runs into the next
    // message's Content-Length; that header, in the line's last 4 KiB, still says how
    // far the body goes (here a body with a line end in it), so the stream stays in
    // step.
    std::istringstream input("Content-Type: x\r\n\r\n" + std::string(20000, 'a') +
                             "Content-Length: 3\r\n\r\n{\n}" + "Content-Length: 2\r\n\r\n[]");
    EXPECT_EQ(read_message(input).status, read_status::bad_header);
    expect_refused_then_read(input, "a header line is too long", "[]");
}

// Bytes on demand, so that a body larger than the framing takes need not be stored.
class repeated_bytes : public std::streambuf {
  public:
    // The filler is one block of 65536 blanks handed out again and again, so the memory it takes
    // doesn't grow with `filler`.
    repeated_bytes(std::string head, std::size_t filler, std::string tail)
        : parts{std::move(head), std::string(1 << 16, ' '), std::move(tail)}, left(filler) {
        next_part();
    }

  private:
    int_type underflow() override {
        if (gptr() == egptr()) {
            next_part();
        }
        // With no part left the pointers are null and equal, which reads as the end of input.
        return gptr() == egptr() ? traits_type::eof() : traits_type::to_int_type(*gptr());
    }
    void next_part() {
        std::string* part = nullptr;
        if (!head_done) {
            head_done = true;
            part = &parts[0];
        } else if (left > 0) {
            part = &parts[1];
            // The last block is cut to what is left: 70000 bytes of filler come as 65536 and then
            // 4464. `left` is then 0, so the shortened block is not handed out again.
            part->resize(std::min(left, part->size()));
            left -= part->size();
        } else if (!tail_done) {
            tail_done = true;
            part = &parts[2];
        }
        if (part == nullptr) {
            setg(nullptr, nullptr, nullptr);
        } else {
            setg(part->data(), part->data(), part->data() + part->size());
        }
    }
    std::string parts[3];
    std::size_t left;
    bool head_done = false;
    bool tail_done = false;
};

TEST(Framing, ABodyAboveTheLimitIsPassedOverAndTheNextMessageReads) {
    const std::size_t too_large = largest_body + 1;
    repeated_bytes bytes("Content-Length: " + std::to_string(too_large) + "\r\n\r\n", too_large,
                         "Content-Length: 2\r\n\r\n{}");
    std::istream input(&bytes);
    expect_refused_then_read(input, "Content-Length is too large", "{}");
}

TEST(Framing, WritesTheLengthInBytes) {
    std::ostringstream output;
    // The two bytes C3 A9 are one character, so the body has 9 characters but 10 bytes, and the
    // header must say 10.
    write_message(output, "{\"a\":\"\xC3\xA9\"}");
    EXPECT_EQ(output.str(), "Content-Length: 10\r\n\r\n{\"a\":\"\xC3\xA9\"}");
}

}  // namespace
}  // namespace tarnix::protocol
