// The JSON-RPC 2.0 envelope that the editor server speaks inside the framing: what a
// message is (a request, a notification, or a response to a request of its own), and
// the messages it sends back. The debugger's protocol has an envelope of its own.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace tarnix::protocol::json_rpc {

// The protocol's error codes.
enum class error_code : int {
    parse_error = -32700,
    invalid_request = -32600,
    method_not_found = -32601,
    invalid_params = -32602,
    internal_error = -32603,
    server_not_initialized = -32002,
    request_failed = -32803,  // the request was understood, and refused with a reason
};

enum class message_kind { request, notification, response };

// A message as its envelope reads it; each pointer points into the message.
struct envelope {
    message_kind kind = message_kind::notification;
    const nlohmann::json* id = nullptr;      // requests and responses
    const std::string* method = nullptr;     // requests and notifications
    const nlohmann::json* params = nullptr;  // never null: an empty object when absent
};

// A message no envelope fits, and the error response it gets.
struct envelope_fault {
    error_code code = error_code::invalid_request;
    std::string message;
    const nlohmann::json* id = nullptr;  // the message's id when it is a valid one
};

std::variant<envelope, envelope_fault> read_envelope(const nlohmann::json& message);

nlohmann::json response(const nlohmann::json& id, nlohmann::json result);
// `id` is null where the message that failed had none that could be read.
nlohmann::json error_response(const nlohmann::json* id, error_code code, std::string_view message);
nlohmann::json notification(std::string_view method, nlohmann::json params);

}  // namespace tarnix::protocol::json_rpc
