// Messages as the framing reads them, read ahead on a thread of their own, so that a
// tool can look at what waits while it works: the editor server skips a check that a
// waiting change replaces, the debugger runs the script between requests and answers a
// pause at once.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <string_view>

#include "framing.h"

namespace tarnix::protocol {

class message_queue {
  public:
    // Reads `input` until it ends or the queue is destroyed. The reader is detached: it
    // may be waiting for input that never comes when the program ends.
    explicit message_queue(std::istream& input);
    message_queue(const message_queue&) = delete;
    message_queue& operator=(const message_queue&) = delete;
    ~message_queue();

    // The next message, waiting for it; the last one read is end_of_input or truncated,
    // and nothing follows it.
    read_result next();
    // Whether a message has been read and not yet taken.
    bool ready() const;
    // Whether the body of a message read and not yet taken satisfies `matches`.
    bool holds(const std::function<bool(std::string_view body)>& matches) const;

  private:
    struct shared_state;
    static void read_all(std::istream& input, std::shared_ptr<shared_state> state);

    std::shared_ptr<shared_state> state;
};

}  // namespace tarnix::protocol
