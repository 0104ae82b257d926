// The server's side of the protocol: the lifecycle, the open documents, and the
// dispatch of each request or notification to its handler through one table. Every
// message it sends goes through the sender it was given; it writes nothing anywhere
// else.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lsp/document.h"
#include "lsp/from_proto.h"
#include "protocol/standard_channel.h"

namespace tarnix::lsp {

class server : public protocol::message_handler {
  public:
    using sender = std::function<void(const nlohmann::json& message)>;
    // Whether a newer change or a close of the document `uri` is already waiting.
    using newer_change_check = std::function<bool(std::string_view uri)>;
    explicit server(sender send, newer_change_check newer_change = {},
                    line_end_reading line_ends = platform_line_ends);
    ~server() override;

    // One message body as the framing read it; malformed ones get an error response.
    void handle_body(std::string body) override;
    // A message whose header could not be read.
    void handle_bad_header(std::string_view problem) override;
    bool finished() const override { return exiting; }
    // Checks and publishes one document whose check was put off because a newer change
    // was waiting; true while more are left. The loop calls it when no message waits,
    // so that no version is left unchecked for want of the one that was to replace it.
    bool work_while_idle() override;

    // The status to exit with: 0 after a shutdown request, 1 without one.
    int exit_status() const { return shut_down ? 0 : 1; }

    // The open document `uri`, or nullptr; and whether its text is checked (not while
    // its check is put off).
    const document* document_named(const std::string& uri) const;
    bool checked(const std::string& uri) const;

  private:
    struct open_document;

    // `document_text`, when set, is the text that a didOpen or didChange carried,
    // taken out of the message before it was parsed.
    void handle_message(const nlohmann::json& message, std::string* document_text);
    void handle_request(const nlohmann::json& id, const std::string& method,
                        const nlohmann::json& params);
    void handle_notification(const std::string& method, const nlohmann::json& params,
                             std::string* document_text);

    // The handlers the tables name.
    nlohmann::json initialize(const nlohmann::json& params);
    nlohmann::json shutdown(const nlohmann::json& params);
    nlohmann::json hover(const nlohmann::json& params);
    nlohmann::json definition(const nlohmann::json& params);
    nlohmann::json document_symbols(const nlohmann::json& params);
    nlohmann::json completion(const nlohmann::json& params);
    nlohmann::json code_actions(const nlohmann::json& params);
    nlohmann::json inlay_hints(const nlohmann::json& params);
    nlohmann::json references(const nlohmann::json& params);
    nlohmann::json document_highlights(const nlohmann::json& params);
    nlohmann::json prepare_rename(const nlohmann::json& params);
    nlohmann::json rename(const nlohmann::json& params);
    nlohmann::json semantic_tokens(const nlohmann::json& params);
    nlohmann::json semantic_tokens_in_range(const nlohmann::json& params);
    nlohmann::json folding_ranges(const nlohmann::json& params);
    nlohmann::json format_document(const nlohmann::json& params);
    nlohmann::json format_range(const nlohmann::json& params);
    nlohmann::json signature_help(const nlohmann::json& params);
    void open(const nlohmann::json& params, std::string* document_text);
    void change(const nlohmann::json& params, std::string* document_text);
    void close(const nlohmann::json& params, std::string* document_text);
    void change_configuration(const nlohmann::json& params, std::string* document_text);

    void take_settings(const nlohmann::json& options, const std::string& where);
    void analyse_and_publish(const std::string& uri, open_document& open);
    // The document a request asks about, checked first if its check was put off.
    open_document& checked_document(const nlohmann::json& params);

    void respond(const nlohmann::json& id, nlohmann::json result);
    void notify(std::string_view method, nlohmann::json params);
    void log_warning(const std::string& message);

    using request_handler = nlohmann::json (server::*)(const nlohmann::json& params);
    using notification_handler = void (server::*)(const nlohmann::json& params,
                                                  std::string* document_text);
    static const std::unordered_map<std::string_view, request_handler> requests;
    static const std::unordered_map<std::string_view, notification_handler> notifications;

    sender send;
    newer_change_check newer_change;
    line_end_reading line_ends;
    from_proto::client_settings settings;
    std::optional<std::string> line_ends_command;
    bool client_refreshes_inlay_hints = false;
    int next_request_id = 1;  // of the server's own requests, whose answers it ignores
    bool initialized = false;
    bool shut_down = false;
    bool exiting = false;
    std::unordered_map<std::string, std::unique_ptr<open_document>> documents;
    // The documents whose check is put off, oldest first; one may since have been
    // checked for a request, or closed.
    std::deque<std::string> put_off_uris;
};

}  // namespace tarnix::lsp
