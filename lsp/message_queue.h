// Messages as the framing reads them, read ahead on a thread of their own, so that the
// server can see that a change it is about to check is already replaced by a newer one
// and skip it, without waiting for one that may never come.
#pragma once

#include <istream>
#include <memory>
#include <string_view>

#include "framing.h"

namespace tarnix::lsp {

// Whether `body` is a didChange or a didClose of the document `uri`, judged from its
// first and last few bytes, where such a message names its method and document around
// the text: a quick look that may miss, never a parse.
bool names_change_of(std::string_view body, std::string_view uri);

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
    protocol::read_result next();
    // Whether a message has been read and not yet taken.
    bool ready() const;
    // Whether a message read and not yet taken is a change or close of `uri`.
    bool holds_change_of(std::string_view uri) const;

  private:
    struct shared_state;
    static void read_all(std::istream& input, std::shared_ptr<shared_state> state);

    std::shared_ptr<shared_state> state;
};

}  // namespace tarnix::lsp
