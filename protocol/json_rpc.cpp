/*
 * Sorts a parsed JSON message into a request, notification or response, or into a fault that can
 * be answered, and builds the objects sent back. Reading copies no JSON: envelopes and faults
 * point into the message, which must outlive them unchanged.
 */
#include "protocol/json_rpc.h"

#include <nlohmann/json.hpp>

namespace tarnix::protocol::json_rpc {

using nlohmann::json;

namespace {

// Fractions fail, even 1.0, and so does null; negative integers pass.
bool is_valid_id(const json& id) {
    return id.is_number_integer() || id.is_string();
}

const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

}  // namespace

std::variant<envelope, envelope_fault> read_envelope(const json& message) {
    // Static because envelopes still point at it after the call returns.
    static const json no_params = json::object();
    if (!message.is_object()) {
        return envelope_fault{error_code::invalid_request,
                              "Invalid request: a message must be an object", nullptr};
    }
    const json* method = member(message, "method");
    const json* id = member(message, "id");
    const json* params = member(message, "params");
    if (method == nullptr) {
        // A response needs an id plus a result or an error, so {"id":1} alone is a fault. The id's
        // type is not checked here: it may be null.
        if (id == nullptr || (!message.contains("result") && !message.contains("error"))) {
            return envelope_fault{error_code::invalid_request, "Invalid request: no method",
                                  nullptr};
        }
        return envelope{message_kind::response, id, nullptr, &no_params};
    }
    // A null id counts as present, so {"method":"a","id":null} is a fault rather than a
    // notification.
    if (!method->is_string() || (id != nullptr && !is_valid_id(*id))) {
        return envelope_fault{error_code::invalid_request, "Invalid request: bad method or id",
                              id != nullptr && is_valid_id(*id) ? id : nullptr};
    }
    // The string check above keeps get_ref from throwing. Params pass through whatever their JSON
    // type.
    return envelope{id == nullptr ? message_kind::notification : message_kind::request, id,
                    &method->get_ref<const std::string&>(),
                    params == nullptr ? &no_params : params};
}

json response(const json& id, json result) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

json error_response(const json* id, error_code code, std::string_view message) {
    return {{"jsonrpc", "2.0"},
            {"id", id != nullptr ? *id : json(nullptr)},
            {"error", {{"code", static_cast<int>(code)}, {"message", message}}}};
}

json notification(std::string_view method, json params) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

}  // namespace tarnix::protocol::json_rpc
