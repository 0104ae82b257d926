/*
 * Tests the queue that takes framed messages from an input stream and reads ahead of its consumer,
 * and the quick test of whether a message body changes or closes a given document. The queue test
 * feeds two changes with a bad header between them, then takes the results in order. As reading
 * runs alongside the test, it polls before asserting what is already waiting.
 */
#include "message_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace tarnix::lsp {
namespace {

// The text goes into the JSON unescaped, so callers pass it already escaped, as in "NUKE\\n".
std::string change_of(const std::string& uri, const std::string& text) {
    return R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
           uri + R"(","version":2},"contentChanges":[{"text":")" + text + R"("}]}})";
}

TEST(MessageQueue, AChangeOrCloseNamesItsDocumentNearTheMessagesEnds) {
    const std::string uri = "file:///a.tnx";
    const std::string long_text(10000, 'x');
    struct case_ {
        std::string body;
        bool names;
    };
    const case_ cases[] = {
        {change_of(uri, "NUKE\\n"), true},
        {change_of(uri, long_text), true},
        {R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":")" +
             uri + R"("}}})",
         true},
        // The document named after the text, as a client may order the members.
        {R"({"params":{"contentChanges":[{"text":")" + long_text +
             R"("}],"textDocument":{"uri":"file:///a.tnx"}},"method":"textDocument/didChange"})",
         true},
        {change_of("file:///b.tnx", "NUKE\\n"), false},
        {change_of("file:///a.tnx.bak", "NUKE\\n"), false},
        {R"({"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{"textDocument":{"uri":")" +
             uri + R"("},"position":{"line":0,"character":0}}})",
         false},
        // A quick look: a document named only in the middle of a long message is missed,
        // which costs a check, never a wrong one.
        {R"({"method":"textDocument/didChange","params":{"contentChanges":[{"text":")" + long_text +
             R"("}],"textDocument":{"uri":"file:///a.tnx"},"padding":")" + long_text + R"("}})",
         false},
    };
    for (const case_& each : cases) {
        // The cut keeps the ten-thousand-character bodies out of the failure output.
        EXPECT_EQ(names_change_of(each.body, uri), each.names) << each.body.substr(0, 200);
    }
}

// The length counts the bytes of the body alone, without the header or its blank line.
std::string framed(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(MessageQueue, MessagesComeInOrderAndAWaitingChangeIsSeen) {
    const std::string first = change_of("file:///a.tnx", "one");
    const std::string second = change_of("file:///a.tnx", "two");
    // The bad header has no body, so reading can pick up again at the next Content-Length.
    std::istringstream input(framed(first) + "Content-Length: x\r\n\r\n" + framed(second));
    message_queue queue(input);
    // Called without waiting for ready(), so the test relies on next() blocking until a message
    // arrives.
    EXPECT_EQ(queue.next().body, first);
    // The reader runs on; once it has read ahead, the bad header waits first.
    for (int tries = 0; !queue.ready() && tries < 10000; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(queue.ready());
    EXPECT_EQ(queue.next().status, protocol::read_status::bad_header);
    // The second change may not have been read when the bad header is taken, hence another bounded
    // wait: at most 10000 sleeps of a millisecond or more.
    for (int tries = 0; !queue.holds_change_of("file:///a.tnx") && tries < 10000; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(queue.holds_change_of("file:///a.tnx"));
    EXPECT_FALSE(queue.holds_change_of("file:///b.tnx"));
    EXPECT_EQ(queue.next().body, second);
    // Taking the message out ends the claim that a newer change is waiting.
    EXPECT_FALSE(queue.holds_change_of("file:///a.tnx"));
    EXPECT_EQ(queue.next().status, protocol::read_status::end_of_input);
}

}  // namespace
}  // namespace tarnix::lsp
