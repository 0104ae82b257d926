// The server's side of the protocol: the lifecycle, the open documents, and the
// dispatch of each request or notification to its handler. Every message it sends
// goes through the sender it was given; it writes nothing anywhere else.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tarnix/analysis.h"

namespace tarnix::lsp {

// The protocol's error codes.
enum error_code {
    parse_error = -32700,
    invalid_request = -32600,
    method_not_found = -32601,
    invalid_params = -32602,
    internal_error = -32603,
    server_not_initialized = -32002,
};

class server {
  public:
    using sender = std::function<void(const nlohmann::json& message)>;
    // Whether a newer change or a close of the document `uri` is already waiting.
    using newer_change_check = std::function<bool(std::string_view uri)>;
    explicit server(sender send, newer_change_check newer_change = {});

    // One message body as the framing read it; malformed ones get an error response.
    void handle_body(std::string body);
    // A message whose header could not be read.
    void handle_bad_header(std::string_view problem);

    // Checks and publishes each document whose check was put off because a newer change
    // was waiting: the loop calls it when no message is, so that no version is left
    // unchecked for want of the one that was to replace it.
    void check_put_off_documents();

    bool exit_requested() const { return exiting; }
    // The status to exit with: 0 after a shutdown request, 1 without one.
    int exit_status() const { return shut_down ? 0 : 1; }

    // The analysis of the open document `uri`, or nullptr (also while its check is put
    // off).
    const analysis* analysis_of(const std::string& uri) const;

  private:
    struct open_document {
        nlohmann::json version;
        std::string text;  // the analysis points into it
        std::unique_ptr<analysis> result;
        bool put_off = false;  // `text` is not checked yet
    };

    // `document_text`, when set, is the text that a didOpen or didChange carried,
    // taken out of the message before it was parsed.
    void handle_message(const nlohmann::json& message, std::string* document_text);
    void handle_request(const nlohmann::json& id, const std::string& method,
                        const nlohmann::json& params);
    void handle_notification(const std::string& method, const nlohmann::json& params,
                             std::string* document_text);
    // The result of a request; none for an unknown method.
    std::optional<nlohmann::json> answer(const std::string& method, const nlohmann::json& params);

    // initializationOptions.disable: the names of findings to leave out.
    void read_initialization_options(const nlohmann::json& params);
    void open(const nlohmann::json& params, std::string* document_text);
    void change(const nlohmann::json& params, std::string* document_text);
    void close(const nlohmann::json& params);
    void analyse_and_publish(const std::string& uri, open_document& document, std::string text);
    // The analysis a request asks about, checked first if its check was put off.
    const analysis& document_of(const nlohmann::json& params);

    void respond(const nlohmann::json& id, nlohmann::json result);
    void respond_error(const nlohmann::json& id, int code, const std::string& message);
    void notify(const std::string& method, nlohmann::json params);
    void log_warning(const std::string& message);

    sender send;
    newer_change_check newer_change;
    analysis_options options;
    bool initialized = false;
    bool shut_down = false;
    bool exiting = false;
    std::unordered_map<std::string, open_document> documents;
};

}  // namespace tarnix::lsp
