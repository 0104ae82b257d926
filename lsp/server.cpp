#include "server.h"

#include <exception>
#include <optional>

#include "editor_queries.h"
#include "text_position.h"

namespace tarnix::lsp {

using nlohmann::json;

namespace {

constexpr int full_document_sync = 1;
constexpr int message_type_warning = 2;

// A request's answer for a document that is not open.
class unknown_document : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

bool is_valid_id(const json& id) {
    return id.is_number_integer() || id.is_string();
}

position position_of(const json& params) {
    const json& at = params.at("position");
    return {at.at("line").get<int>(), at.at("character").get<int>()};
}

// The byte offset of a protocol position in `text`; the end for one beyond it.
std::size_t offset_of(std::string_view text, const json& at) {
    const line_index lines(text);
    const int line = at.at("line").get<int>();
    if (line < 0) {
        return 0;
    }
    if (line >= lines.line_count()) {
        return text.size();
    }
    return lines.start_of(line) + byte_column(lines.line(line), at.at("character").get<int>());
}

// A change of a document: the whole new text, or a range and its replacement.
void apply_change(std::string& text, const json& change) {
    const std::string& replacement = change.at("text").get_ref<const std::string&>();
    if (!change.contains("range")) {
        text = replacement;
        return;
    }
    const json& range = change.at("range");
    const std::size_t start = offset_of(text, range.at("start"));
    const std::size_t end = std::max(start, offset_of(text, range.at("end")));
    text.replace(start, end - start, replacement);
}

json capabilities() {
    return {
        {"textDocumentSync", {{"openClose", true}, {"change", full_document_sync}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"documentSymbolProvider", true},
        {"completionProvider", {{"triggerCharacters", {" ", "("}}}},
    };
}

}  // namespace

server::server(sender send, analysis_limits limits) : send(std::move(send)), limits(limits) {}

void server::handle_body(std::string_view body) {
    const json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        respond_error(nullptr, parse_error, "Parse error: the message is not JSON");
        return;
    }
    handle_message(message);
}

void server::handle_bad_header(std::string_view problem) {
    respond_error(nullptr, parse_error, "Parse error: " + std::string(problem));
}

const script_analysis* server::analysis_of(const std::string& uri) const {
    const auto found = documents.find(uri);
    return found == documents.end() ? nullptr : found->second.analysis.get();
}

void server::handle_message(const json& message) {
    if (!message.is_object()) {
        respond_error(nullptr, invalid_request, "Invalid request: a message must be an object");
        return;
    }
    const auto method = message.find("method");
    const auto id = message.find("id");
    const json params = message.value("params", json::object());
    if (method == message.end()) {
        // A response to a request of ours; the server sends none, so there is nothing to do.
        if (id == message.end() || (!message.contains("result") && !message.contains("error"))) {
            respond_error(nullptr, invalid_request, "Invalid request: no method");
        }
        return;
    }
    if (!method->is_string() || (id != message.end() && !is_valid_id(*id))) {
        respond_error(id != message.end() && is_valid_id(*id) ? *id : json(nullptr),
                      invalid_request, "Invalid request: bad method or id");
        return;
    }
    if (id == message.end()) {
        handle_notification(method->get<std::string>(), params);
    } else {
        handle_request(*id, method->get<std::string>(), params);
    }
}

void server::handle_request(const json& id, const std::string& method, const json& params) {
    if (method == "initialize") {
        initialized = true;
        respond(id, {{"capabilities", capabilities()},
                     {"serverInfo", {{"name", "tarnix-lsp"}, {"version", TARNIX_VERSION}}}});
        return;
    }
    if (!initialized) {
        respond_error(id, server_not_initialized, "The server is not initialized yet");
        return;
    }
    if (shut_down) {
        respond_error(id, invalid_request, "The server is shutting down");
        return;
    }
    try {
        std::optional<json> result = answer(method, params);
        if (result) {
            respond(id, std::move(*result));
        } else {
            respond_error(id, method_not_found, "Method not found: " + method);
        }
    } catch (const unknown_document& error) {
        respond_error(id, invalid_params, error.what());
    } catch (const json::exception& error) {
        respond_error(id, invalid_params, std::string("Invalid params: ") + error.what());
    } catch (const std::exception& error) {
        respond_error(id, internal_error, error.what());
    }
}

std::optional<json> server::answer(const std::string& method, const json& params) {
    if (method == "shutdown") {
        shut_down = true;
        return json(nullptr);
    }
    if (method == "textDocument/hover") {
        return hover(document_of(params), position_of(params));
    }
    if (method == "textDocument/definition") {
        return definition(document_of(params),
                          params.at("textDocument").at("uri").get<std::string>(),
                          position_of(params));
    }
    if (method == "textDocument/documentSymbol") {
        return document_symbols(document_of(params));
    }
    if (method == "textDocument/completion") {
        return completion(document_of(params), position_of(params));
    }
    return std::nullopt;
}

void server::handle_notification(const std::string& method, const json& params) {
    if (method == "exit") {
        exiting = true;
        return;
    }
    if (!initialized || shut_down) {
        return;
    }
    try {
        if (method == "textDocument/didOpen") {
            open(params);
        } else if (method == "textDocument/didChange") {
            change(params);
        } else if (method == "textDocument/didClose") {
            close(params);
        }
        // Every other notification ("initialized", "$/..." and the rest) needs nothing.
    } catch (const std::exception& error) {
        log_warning(method + " ignored: " + error.what());
    }
}

void server::open(const json& params) {
    const json& item = params.at("textDocument");
    const std::string uri = item.at("uri").get<std::string>();
    open_document& document = documents[uri];
    document.version = item.value("version", json(nullptr));
    analyse_and_publish(uri, document, item.at("text").get<std::string>());
}

void server::change(const json& params) {
    const json& item = params.at("textDocument");
    const std::string uri = item.at("uri").get<std::string>();
    const auto found = documents.find(uri);
    if (found == documents.end()) {
        log_warning("didChange ignored: " + uri + " is not open");
        return;
    }
    const json& changes = params.at("contentChanges");
    // A whole new text, as full sync sends it, needs no copy of the old one.
    std::string text = changes.empty() || changes.back().contains("range")
                           ? found->second.analysis->text()
                           : std::string();
    for (const json& each : changes) {
        apply_change(text, each);
    }
    found->second.version = item.value("version", json(nullptr));
    analyse_and_publish(uri, found->second, std::move(text));
}

void server::close(const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    if (documents.erase(uri) > 0) {
        notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
    }
}

void server::analyse_and_publish(const std::string& uri, open_document& document,
                                 std::string text) {
    document.analysis = std::make_unique<script_analysis>(std::move(text), limits);
    json params = {{"uri", uri}, {"diagnostics", diagnostics(*document.analysis)}};
    if (document.version.is_number_integer()) {
        params["version"] = document.version;
    }
    notify("textDocument/publishDiagnostics", std::move(params));
}

const script_analysis& server::document_of(const json& params) const {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const script_analysis* analysis = analysis_of(uri);
    if (analysis == nullptr) {
        throw unknown_document("The document " + uri + " is not open");
    }
    return *analysis;
}

void server::respond(const json& id, json result) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void server::respond_error(const json& id, int code, const std::string& message) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void server::notify(const std::string& method, json params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void server::log_warning(const std::string& message) {
    notify("window/logMessage", {{"type", message_type_warning}, {"message", message}});
}

}  // namespace tarnix::lsp
