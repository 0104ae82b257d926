#include "protocol/standard_channel.h"

#include <iostream>
#include <nlohmann/json.hpp>
#include <utility>

#include "protocol/framing.h"
#include "tarnix/standard_streams.h"

namespace tarnix::protocol {

bool serve(message_queue& input, message_handler& handler) {
    while (!handler.finished()) {
        if (!input.ready() && handler.work_while_idle()) {
            continue;
        }
        read_result read = input.next();
        switch (read.status) {
            case read_status::message:
                handler.handle_body(std::move(read.body));
                break;
            case read_status::bad_header:
                handler.handle_bad_header(read.problem);
                break;
            case read_status::end_of_input:
            case read_status::truncated:
                return false;
        }
    }
    return true;
}

standard_channel::prepared_streams::prepared_streams() {
    // Content-Length counts bytes: no newline may be translated on the way.
    platform::use_binary_standard_streams();
    std::ios::sync_with_stdio(false);
    // The reader thread must not flush standard output before each read, as a tied
    // stream does: that races with the main thread's writes and garbles the framing.
    std::cin.tie(nullptr);
}

standard_channel::standard_channel(message_queue::key_of_body key_of)
    : queue(std::cin, std::move(key_of)) {}

void standard_channel::send(const nlohmann::json& message) {
    write_message(std::cout,
                  message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace tarnix::protocol
