#include "protocol/message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>

namespace tarnix::protocol {
namespace {

std::string framed(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Waits, a millisecond at a time, until `done` holds or ten seconds have passed.
template <typename condition>
bool eventually(condition done) {
    for (int tries = 0; tries < 10000; ++tries) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

TEST(MessageQueue, MessagesComeInOrderAndWaitingOnesAreCountedByKey) {
    // A body's key is its first word; "-" means none.
    std::atomic<int> keys_taken{0};
    const auto first_word = [&keys_taken](std::string_view body) -> std::optional<std::string> {
        ++keys_taken;
        const std::string_view word = body.substr(0, body.find(' '));
        return word == "-" ? std::nullopt : std::optional<std::string>(word);
    };
    std::istringstream input(framed("a one") + "Content-Length: x\r\n\r\n" + framed("b two") +
                             framed("a three") + framed("- four"));
    message_queue queue(input, first_word);
    EXPECT_EQ(queue.next().body, "a one");
    ASSERT_TRUE(eventually([&queue] { return queue.ready(); }));
    EXPECT_EQ(queue.next().status, read_status::bad_header);
    ASSERT_TRUE(eventually([&keys_taken] { return keys_taken == 4; }));
    EXPECT_TRUE(queue.waiting("a"));
    EXPECT_TRUE(queue.waiting("b"));
    EXPECT_FALSE(queue.waiting("c"));
    EXPECT_FALSE(queue.waiting("-"));
    EXPECT_EQ(queue.next().body, "b two");
    EXPECT_FALSE(queue.waiting("b"));
    EXPECT_TRUE(queue.waiting("a"));
    EXPECT_EQ(queue.next().body, "a three");
    EXPECT_FALSE(queue.waiting("a"));
    EXPECT_EQ(queue.next().body, "- four");
    EXPECT_EQ(queue.next().status, read_status::end_of_input);
    // Each body is looked at once, when it is read, however often the queue is asked.
    EXPECT_EQ(keys_taken, 4);
}

// An endless stream of empty messages, up to a count, that says how many it has served.
class empty_messages : public std::streambuf {
  public:
    explicit empty_messages(int most) : left(most) {}
    int served() const { return most_served - left; }

  protected:
    int_type underflow() override {
        if (left == 0) {
            return traits_type::eof();
        }
        --left;
        setg(message.data(), message.data(), message.data() + message.size());
        return traits_type::to_int_type(message[0]);
    }

  private:
    std::string message = "Content-Length: 0\r\n\r\n";
    std::atomic<int> left;
    int most_served = left;
};

TEST(MessageQueue, ReadingAheadStopsAtItsBudgetAlsoForEmptyMessages) {
    // A client that sends empty messages and never waits for an answer: each costs its
    // place in the queue, so the reader stops long before it has read them all.
    constexpr int sent = 3'000'000;
    empty_messages messages(sent);
    std::istream input(&messages);
    message_queue queue(input);
    int before = -1;
    while (messages.served() != before && messages.served() < sent) {
        before = messages.served();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_LT(messages.served(), sent / 2);
    EXPECT_EQ(queue.next().status, read_status::message);
}

}  // namespace
}  // namespace tarnix::protocol
