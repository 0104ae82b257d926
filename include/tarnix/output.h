// The one writer of a stream: scripts' text, banners and reports all go through an
// output, which gathers short texts into one buffer (a loop may print millions of
// them) and writes each flush with as few writes as the system allows.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tarnix {

// A write that failed for a reason other than a full non-blocking descriptor. The
// driver reports it and runs no further script.
class write_error : public std::runtime_error {
  public:
    explicit write_error(int error_number);
    int error_number() const { return number; }

  private:
    int number;
};

class output {
  public:
    // Writes to a file descriptor.
    explicit output(int descriptor) : descriptor(descriptor) {}
    // Appends to `captured`, for callers that keep what a script prints.
    explicit output(std::string& captured) : captured(&captured) {}
    // Hands each flushed text to `sink`, for callers that pass output on while a script
    // still runs.
    explicit output(std::function<void(std::string_view)> sink) : sink(std::move(sink)) {}
    // Drops everything, for callers that only want a script's effects.
    struct discard_tag {};
    explicit output(discard_tag) {}

    output(const output&) = delete;
    output& operator=(const output&) = delete;

    void write(std::string_view text) {
        if (text.size() <= sizeof pending - used) {
            std::char_traits<char>::copy(pending + used, text.data(), text.size());
            used += text.size();
            return;
        }
        write_beyond_room(text);
    }

    // For a text followed by at least `padding` readable bytes of its own buffer: a
    // short text then moves in one fixed-size copy, without a call.
    static constexpr std::size_t padding = 16;
    void write_padded(std::string_view text) {
        if (text.size() <= padding && used + padding <= sizeof pending) {
            std::char_traits<char>::copy(pending + used, text.data(), padding);
            used += text.size();
            return;
        }
        write(text);
    }

    // Writes what is pending out now.
    void flush();

    // Writes `text` at once in one write, after what is pending: for a whole report
    // line, which must not interleave with another process's lines.
    void write_whole(std::string_view text);

  private:
    // Kept out of line, so that the common case stays a copy without a stack frame.
    void write_beyond_room(std::string_view text);
    void send(std::string_view text);

    char pending[1 << 14];
    std::size_t used = 0;
    int descriptor = -1;
    std::string* captured = nullptr;
    std::function<void(std::string_view)> sink;
};

}  // namespace tarnix
