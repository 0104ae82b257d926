#include "framing.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tarnix::protocol {
namespace {

TEST(Framing, ReadsMessagesBackToBackWhateverTheHeaderSpelling) {
    std::istringstream input(
        "Content-Length: 2\r\n\r\n{}"
        "content-length:7\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n[1,2,3]"
        "Content-Length: 4\n\nnull");
    for (const char* expected : {"{}", "[1,2,3]", "null"}) {
        const read_result read = read_message(input);
        ASSERT_EQ(read.status, read_status::message) << read.problem;
        EXPECT_EQ(read.body, expected);
    }
    EXPECT_EQ(read_message(input).status, read_status::end_of_input);
}

TEST(Framing, BadInputIsReportedAndTheNextMessageStillReads) {
    struct case_ {
        const char* input;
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
        {"Content-Length: 99999999999999999999999\r\n\r\n", read_status::bad_header, true},
        {"Content-Length: 1000000000000\r\n\r\n", read_status::bad_header, true},
    };
    for (const case_& each : cases) {
        std::string text = each.input;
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
    std::istringstream input("X-Padding: " + std::string(100'000, 'a') +
                             "\r\nContent-Length: 2\r\n\r\n{}Content-Length: 2\r\n\r\n[]");
    EXPECT_EQ(read_message(input).status, read_status::bad_header);
    const read_result next = read_message(input);
    EXPECT_EQ(next.status, read_status::message);
    EXPECT_EQ(next.body, "[]");
}

TEST(Framing, WritesTheLengthInBytes) {
    std::ostringstream output;
    write_message(output, "{\"a\":\"\xC3\xA9\"}");
    EXPECT_EQ(output.str(), "Content-Length: 10\r\n\r\n{\"a\":\"\xC3\xA9\"}");
}

}  // namespace
}  // namespace tarnix::protocol
