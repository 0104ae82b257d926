// Messages as the framing reads them, read ahead on a thread of their own, so that a
// tool can look at what waits while it works: the editor server skips a check that a
// waiting change replaces, the debugger runs the script between requests and answers a
// pause at once.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/framing.h"

namespace tarnix::protocol {

class message_queue {
  public:
    // What a message body is about, in the reader's own terms (the editor server names
    // the document a change is for); none for a message about nothing in particular.
    // It runs on the reading thread, once per message.
    using key_of_body = std::function<std::optional<std::string>(std::string_view body)>;

    // Reads `input` until it ends or the queue is destroyed. The reader is detached: it
    // may be waiting for input that never comes when the program ends.
    explicit message_queue(std::istream& input, key_of_body key_of = {});
    message_queue(const message_queue&) = delete;
    message_queue& operator=(const message_queue&) = delete;
    ~message_queue();

    // The next message, waiting for it; the last one read is end_of_input or truncated,
    // and nothing follows it.
    read_result next();
    // Whether a message has been read and not yet taken.
    bool ready() const;
    // Whether a message read and not yet taken has the key `key`: one look in a count
    // kept per key, however many messages wait.
    bool waiting(std::string_view key) const;

  private:
    struct shared_state;
    static void read_all(std::istream& input, const key_of_body& key_of,
                         std::shared_ptr<shared_state> state);

    std::shared_ptr<shared_state> state;
};

}  // namespace tarnix::protocol
