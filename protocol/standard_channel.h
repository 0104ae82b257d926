// What the editor server's and the debugger's mains share: framed messages on standard
// input and output, read ahead on a thread of their own, and the loop that hands each
// to the server while doing the server's own work whenever none waits.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "protocol/message_queue.h"

namespace tarnix::protocol {

// What a server does with the messages the loop reads.
class message_handler {
  public:
    virtual ~message_handler() = default;
    // One message body as the framing read it.
    virtual void handle_body(std::string body) = 0;
    // A message whose header could not be read.
    virtual void handle_bad_header(std::string_view problem) = 0;
    // Whether the session is over: nothing more is read.
    virtual bool finished() const = 0;
    // A step of the server's own work, done while no message waits; false when there is
    // none left, and the loop waits for the next message.
    virtual bool work_while_idle() { return false; }
};

// Hands the messages of `input` to `handler` until it is finished (true) or the input
// ends first (false).
bool serve(message_queue& input, message_handler& handler);

class standard_channel {
  public:
    // Readies the standard streams for framed messages and starts reading ahead.
    explicit standard_channel(message_queue::key_of_body key_of = {});

    message_queue& input() { return queue; }
    // Writes one message. Invalid UTF-8 in its strings (a script's bytes, what a script
    // prints) is replaced rather than stopping the message.
    void send(const nlohmann::json& message);

  private:
    // First, so that the streams are ready before the reader starts.
    struct prepared_streams {
        prepared_streams();
    } streams;
    message_queue queue;
};

}  // namespace tarnix::protocol
