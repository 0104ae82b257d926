/*
 * Wraps what differs between systems: large memory blocks, writing to descriptors, processor time,
 * stream modes, error texts and random bits. Failures are reported in different ways: allocation
 * throws, write_all returns an error number or 0, and processor_seconds returns -1.0.
 */
#include "platform.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <random>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarnix::platform {

#if defined(__linux__)
namespace {

// Blocks this large come straight from the system, where they can get huge pages.
constexpr std::size_t huge_page = std::size_t{2} << 20;

}  // namespace
#endif

// The size alone decides where a block comes from: on Linux 2097152 bytes or more are mapped, and
// one byte less uses operator new.
void* allocate_large(std::size_t bytes) {
#if defined(__linux__)
    if (bytes >= huge_page) {
        void* block =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            throw std::bad_alloc();
        }
        madvise(block, bytes, MADV_HUGEPAGE);  // only a hint; ignored where not supported
        return block;
    }
#endif
    return ::operator new(bytes);
}

// `bytes` must be the count given to allocate_large, since it selects the matching way to free the
// block and the length to unmap.
void release_large(void* block, std::size_t bytes) {
#if defined(__linux__)
    if (bytes >= huge_page) {
        munmap(block, bytes);
        return;
    }
#endif
    (void)bytes;
    ::operator delete(block);
}

#if defined(_WIN32)

// _write takes an unsigned count but returns an int, so chunks stop at 1 GiB to keep the result in
// range. A short write just shortens the text for the next turn.
int write_all(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const unsigned chunk =
            text.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(text.size());
        const int written = _write(descriptor, text.data(), chunk);
        if (written < 0) {
            // 0 would mean success to the caller, so a failure that left errno at 0 becomes EIO.
            return errno == 0 ? EIO : errno;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

double processor_seconds() {
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
        return -1.0;
    }
    // Both are counts of 100 ns.
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // Kernel and user time are added: 12500000 ticks give 1.25 seconds.
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

// In text mode the runtime would write each newline as a carriage return and newline, and
// translate input as well.
void use_binary_standard_streams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

#else

// Loops because write() may take only part of the text; what it took is cut off the front before
// the next try.
int write_all(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written >= 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        // A signal arrived before any byte was written, so the same text is tried again.
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A non-blocking descriptor is full: wait until it takes more.
            pollfd ready{descriptor, POLLOUT, 0};
            // Waits without a time limit, again after a signal. Any other outcome leads back to
            // write(), which reports an error if one persists.
            while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
            }
            continue;
        }
        return errno;
    }
    return 0;
}

double processor_seconds() {
    const std::clock_t now = std::clock();
    if (now == static_cast<std::clock_t>(-1)) {
        return -1.0;
    }
    return static_cast<double>(now) / CLOCKS_PER_SEC;
}

void use_binary_standard_streams() {}

#endif

bool is_terminal(int descriptor) {
#if defined(_WIN32)
    return _isatty(descriptor) != 0;
#else
    return isatty(descriptor) != 0;
#endif
}

// The view points at strerror's own storage, which a later call may overwrite, so copy it to keep
// it.
std::string_view error_text(int error_number) {
    return std::strerror(error_number);
}

void random_key(std::uint64_t (&key)[2]) {
    std::random_device source;
    // Each half takes two 32-bit draws; the first is widened before the shift, as shifting a
    // 32-bit value by 32 is undefined.
    for (std::uint64_t& half : key) {
        half = (static_cast<std::uint64_t>(source()) << 32) ^ source();
    }
}

}  // namespace tarnix::platform
