/*
 * Runs a message_queue over a stream in memory and checks the order of its results and what can be
 * seen of those still waiting. The reader works on its own thread, so the test polls ready and
 * holds, with a limit, before it asserts that they are true, while next waits by itself.
 */
#include "message_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace tarnix::protocol {
namespace {

// Neither argument is escaped, so both must be free of quotes and backslashes.
std::string change_of(const std::string& uri, const std::string& text) {
    return R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
           uri + R"(","version":2},"contentChanges":[{"text":")" + text + R"("}]}})";
}

std::string framed(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(MessageQueue, MessagesComeInOrderAndAWaitingChangeIsSeen) {
    const std::string first = change_of("file:///a.tnx", "one");
    const std::string second = change_of("file:///a.tnx", "two");
    std::istringstream input(framed(first) + "Content-Length: x\r\n\r\n" + framed(second));
    message_queue queue(input);
    EXPECT_EQ(queue.next().body, first);
    // The reader runs on; once it has read ahead, the bad header waits first.
    for (int tries = 0; !queue.ready() && tries < 10000; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(queue.ready());
    EXPECT_EQ(queue.next().status, read_status::bad_header);
    const auto names = [](std::string_view uri) {
        return [uri](std::string_view body) { return body.find(uri) != std::string_view::npos; };
    };
    // ready would not do here: it says that something waits, not that the second change does.
    for (int tries = 0; !queue.holds(names("file:///a.tnx")) && tries < 10000; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(queue.holds(names("file:///a.tnx")));
    EXPECT_FALSE(queue.holds(names("file:///b.tnx")));
    EXPECT_EQ(queue.next().body, second);
    EXPECT_FALSE(queue.holds(names("file:///a.tnx")));
    EXPECT_EQ(queue.next().status, read_status::end_of_input);
}

}  // namespace
}  // namespace tarnix::protocol
