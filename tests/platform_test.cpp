#include "platform.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#endif

namespace tarnix {
namespace {

#if defined(__linux__)

std::atomic<int> signals_handled{0};

void count_signal(int) {
    signals_handled.fetch_add(1);
}

// Whether the thread sleeps in the kernel, which here only a blocked write does.
bool sleeping(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t after_name = line.rfind(')');
    return after_name != std::string::npos && after_name + 2 < line.size() &&
           line[after_name + 2] == 'S';
}

// A signal that arrives while a write waits on a full pipe makes that write fail with
// EINTR (the handler asks for no restart); write_all must write on. The helper signals
// only once the writer is seen blocked, and again once it is blocked in the next write,
// where no byte can have gone, so who runs first decides nothing.
TEST(write_all, writes_on_after_a_signal_interrupts_it) {
    struct sigaction handler {};
    struct sigaction previous {};
    handler.sa_handler = count_signal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = 0;
    ASSERT_EQ(sigaction(SIGUSR1, &handler, &previous), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int capacity = fcntl(ends[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    // The pipe full but for 100 bytes, so that the first write makes some progress.
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string filler(static_cast<std::size_t>(capacity) - 100, 'f');
    ASSERT_EQ(write(ends[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    fcntl(ends[1], F_SETFL, 0);

    const std::string text(3 * static_cast<std::size_t>(capacity), 't');
    const pid_t writer = gettid();
    const pthread_t writer_thread = pthread_self();
    std::atomic<bool> started{false};
    std::atomic<bool> written{false};
    std::string read_back;
    std::thread helper([&] {
        const auto wait_until_blocked = [&] {
            while (!written.load() && !sleeping(writer)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        while (!started.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        wait_until_blocked();  // in the first write, after the room there was
        pthread_kill(writer_thread, SIGUSR1);
        while (signals_handled.load() < 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        wait_until_blocked();  // in the next write, with no room at all
        pthread_kill(writer_thread, SIGUSR1);
        while (signals_handled.load() < 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        char buffer[65536];
        const std::size_t expected = filler.size() + text.size();
        while (read_back.size() < expected) {
            const ssize_t got = read(ends[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            read_back.append(buffer, static_cast<std::size_t>(got));
        }
    });
    started.store(true);
    const int result = platform::write_all(ends[1], text);
    written.store(true);
    close(ends[1]);
    helper.join();
    close(ends[0]);
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(signals_handled.load(), 2);
    EXPECT_EQ(read_back.size(), filler.size() + text.size());
    EXPECT_TRUE(read_back == filler + text) << "the bytes came out changed";
}

#endif

}  // namespace
}  // namespace tarnix
