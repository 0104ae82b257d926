/*
 * Gathers text in a fixed buffer and passes it on through send(), the one way out. Text that
 * bypasses the buffer is sent only after a flush, which keeps the bytes in order.
 */
#include "tarnix/output.h"

#include <string>

#include "platform.h"

namespace tarnix {

write_error::write_error(int error_number)
    : std::runtime_error("write error: " + std::string(platform::error_text(error_number))),
      number(error_number) {}

void output::flush() {
    if (used > 0) {
        const std::string_view text(pending, used);
        // Cleared before sending, so if send() throws, a later flush does not repeat these bytes.
        used = 0;
        send(text);
    }
}

void output::write_whole(std::string_view text) {
    if (text.size() <= sizeof pending - used) {
        write(text);
        flush();
        return;
    }
    flush();
    send(text);
}

void output::write_beyond_room(std::string_view text) {
    flush();
    if (text.size() > sizeof pending) {
        send(text);
        return;
    }
    std::char_traits<char>::copy(pending, text.data(), text.size());
    used = text.size();
}

// The first destination set wins: the captured string, then the sink, then the descriptor. With
// none of them, the text is dropped.
void output::send(std::string_view text) {
    if (captured != nullptr) {
        captured->append(text);
    } else if (sink) {
        sink(text);
    } else if (descriptor >= 0) {
        if (const int error_number = platform::write_all(descriptor, text)) {
            throw write_error(error_number);
        }
    }
}

}  // namespace tarnix
