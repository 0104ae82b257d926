/*
 * Parses each message body, passes it to a request or notification handler and sends the outcome
 * through the sender. Where a document's text can be found in the raw body, it is taken out before
 * parsing and travels beside the JSON as a pointer. Opening or changing a document analyses it and
 * publishes its diagnostics; if a newer change is waiting, the check is put off until a request
 * needs it or the caller runs check_put_off_documents. The initialized and shut_down flags decide
 * which messages are accepted.
 */
#include "server.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>

#include "document_text.h"
#include "editor_queries.h"

namespace tarnix::lsp {

using nlohmann::json;

namespace {

constexpr int full_document_sync = 1;
constexpr int message_type_error = 1;
constexpr int message_type_warning = 2;

// Params that a handler cannot use: a document that is not open, a position that is not
// a whole number, an edit the server does not take.
class invalid_params_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A null id is refused, and so is a number written with a fraction, even 1.0.
bool is_valid_id(const json& id) {
    return id.is_number_integer() || id.is_string();
}

// A line or character of a position: a whole number from 0, where anything beyond the
// int range lies past every document's end anyway.
int position_number(const json& number) {
    // The library stores whole numbers without a sign as unsigned. Taking them first keeps one
    // beyond the signed 64-bit range from being read as negative; 3000000000 becomes 2147483647.
    if (number.is_number_unsigned()) {
        return static_cast<int>(
            std::min<std::uint64_t>(number.get<std::uint64_t>(), std::numeric_limits<int>::max()));
    }
    if (!number.is_number_integer() || number.get<std::int64_t>() < 0) {
        throw invalid_params_error("Invalid params: a position is two whole numbers from 0");
    }
    return static_cast<int>(
        std::min<std::int64_t>(number.get<std::int64_t>(), std::numeric_limits<int>::max()));
}

// A missing member or one of the wrong type throws json::exception, which handle_request turns
// into an invalid_params response.
position position_of(const json& params) {
    const json& at = params.at("position");
    return {position_number(at.at("line")), position_number(at.at("character"))};
}

// A request's range, with both positions as whole numbers from 0 within the int range.
json checked_range(const json& params) {
    const json& range = params.at("range");
    json checked;
    // The range is rebuilt from checked numbers instead of passed on, so the queries get values
    // that fit an int.
    for (const char* end : {"start", "end"}) {
        const json& at = range.at(end);
        checked[end] = {{"line", position_number(at.at("line"))},
                        {"character", position_number(at.at("character"))}};
    }
    return checked;
}

// The reference points into params and lasts no longer than the parsed message.
const std::string& uri_of(const json& params) {
    return params.at("textDocument").at("uri").get_ref<const std::string&>();
}

// The new text of a didChange. The server asks for whole texts, so a change with a
// range is refused rather than applied to a text it may not match; of several whole
// texts the last one stands.
const std::string& changed_text(const json& changes) {
    if (!changes.is_array() || changes.empty()) {
        throw invalid_params_error("contentChanges holds no change");
    }
    // Every change is tested before one is chosen, so a list that mixes ranges and whole texts is
    // refused as a whole, even if its last entry is a whole text.
    for (const json& each : changes) {
        if (each.contains("range")) {
            throw invalid_params_error(
                "a change of part of the text; the server takes whole texts only (full sync)");
        }
    }
    return changes.back().at("text").get_ref<const std::string&>();
}

// Whether the message holds "" where `place` says a didOpen's or a didChange's text was.
bool holds_text_placeholder(const json& message, const document_text_place& place) {
    // Gives nullptr for a missing key or a value that is no object, where at() would throw: the
    // message has not been validated yet and may have any shape.
    const auto member = [](const json& object, const char* key) -> const json* {
        if (!object.is_object()) {
            return nullptr;
        }
        const auto found = object.find(key);
        return found == object.end() ? nullptr : &*found;
    };
    const json* method = member(message, "method");
    const json* params = member(message, "params");
    if (method == nullptr || params == nullptr) {
        return false;
    }
    const json* text = nullptr;
    if (!place.in_changes && *method == "textDocument/didOpen") {
        if (const json* item = member(*params, "textDocument")) {
            text = member(*item, "text");
        }
    } else if (place.in_changes && *method == "textDocument/didChange") {
        const json* changes = member(*params, "contentChanges");
        // The list must be as long as the one the scan counted before the scan's index is used on
        // it; another length means that the two read the message differently.
        if (changes != nullptr && changes->is_array() && changes->size() == place.changes) {
            text = member((*changes)[place.change], "text");
        }
    }
    return text != nullptr && *text == "";
}

// Each provider announced here has its branch in answer, so a new one needs both. The sync kind
// binds changed_text in the same way: announcing partial changes would make it refuse what editors
// send.
json capabilities() {
    return {
        {"textDocumentSync", {{"openClose", true}, {"change", full_document_sync}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"documentSymbolProvider", true},
        {"completionProvider", {{"triggerCharacters", {" ", "("}}}},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
        {"inlayHintProvider", true},
    };
}

}  // namespace

server::server(sender send, newer_change_check newer_change)
    : send(std::move(send)), newer_change(std::move(newer_change)) {}

void server::check_put_off_documents() {
    for (auto& [uri, document] : documents) {
        if (!document.put_off) {
            continue;
        }
        // One document's failure must not leave the others unchecked. The put_off flag is cleared
        // before the analysis starts, so a check that fails is not tried again on the next call.
        try {
            analyse_and_publish(uri, document, std::move(document.text));
        } catch (const std::exception& error) {
            log_warning("the check of " + uri + " failed: " + error.what());
        }
    }
}

void server::handle_body(std::string body) {
    // A didOpen with the text "a b" is parsed as if the text were "", and the real text is later
    // decoded from the body. The last argument of parse turns exceptions off: malformed JSON comes
    // back as a discarded value.
    std::optional<document_text_place> place = find_document_text(body);
    json message = json::parse(place ? without_document_text(body, *place) : body, nullptr, false);
    if (place && !message.is_discarded() && !holds_text_placeholder(message, *place)) {
        // The library reads the message otherwise than the scan did: it has the last word.
        place.reset();
        message = json::parse(body, nullptr, false);
    }
    // Decoding has to come last, because it leaves the text in the body in place of the message,
    // which the second parse above still needs. When place was reset nothing is decoded, and the
    // handlers find the text in the JSON.
    if (message.is_discarded() || (place && !decode_document_text(body, *place))) {
        respond_error(nullptr, parse_error, "Parse error: the message is not JSON");
        return;
    }
    handle_message(message, place ? &body : nullptr);
}

// No id is known without a readable body, so the response carries null.
void server::handle_bad_header(std::string_view problem) {
    respond_error(nullptr, parse_error, "Parse error: " + std::string(problem));
}

// Unlike document_of, this runs no check and does not throw; nullptr also stands for a check that
// failed. The pointer is good until the document is next checked, put off or closed.
const analysis* server::analysis_of(const std::string& uri) const {
    const auto found = documents.find(uri);
    return found == documents.end() ? nullptr : found->second.result.get();
}

void server::handle_message(const json& message, std::string* document_text) {
    if (!message.is_object()) {
        respond_error(nullptr, invalid_request, "Invalid request: a message must be an object");
        return;
    }
    const auto method = message.find("method");
    const auto id = message.find("id");
    // A reference, not a copy: copying params recurses once per level of nesting.
    const json no_params = json::object();
    const auto found_params = message.find("params");
    const json& params = found_params == message.end() ? no_params : *found_params;
    if (method == message.end()) {
        // A response to a request of ours; the server sends none, so there is nothing to do.
        if (id == message.end() || (!message.contains("result") && !message.contains("error"))) {
            respond_error(nullptr, invalid_request, "Invalid request: no method");
        }
        return;
    }
    // An id is echoed only if it is valid: a bad method with id 7 is answered to 7, while an id of
    // null or [] gets a response with a null id.
    if (!method->is_string() || (id != message.end() && !is_valid_id(*id))) {
        respond_error(id != message.end() && is_valid_id(*id) ? *id : json(nullptr),
                      invalid_request, "Invalid request: bad method or id");
        return;
    }
    // The presence of an id, not the method, separates requests from notifications. A didOpen sent
    // with an id therefore ends as an unknown request and opens nothing.
    if (id == message.end()) {
        handle_notification(method->get<std::string>(), params, document_text);
    } else {
        handle_request(*id, method->get<std::string>(), params);
    }
}

void server::handle_request(const json& id, const std::string& method, const json& params) {
    // This comes before the lifecycle tests because it is the one request accepted while the
    // server is uninitialized. It also means that initialize after shutdown is refused as a
    // repeat.
    if (method == "initialize") {
        if (initialized) {
            respond_error(id, invalid_request, "initialize may come only once");
            return;
        }
        initialized = true;
        // Read before the response, so warnings about the options reach the editor ahead of it.
        // This is outside the try below, which is why the options are probed with find and type
        // tests rather than at().
        read_initialization_options(params);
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
    if (method == "exit") {
        respond_error(id, invalid_request, "exit is a notification and takes no id");
        return;
    }
    // The handlers run from the particular to the general: the first two types are std::exceptions
    // as well, and with the last handler in front bad params would be reported as internal errors.
    try {
        std::optional<json> result = answer(method, params);
        if (result) {
            respond(id, std::move(*result));
        } else {
            respond_error(id, method_not_found, "Method not found: " + method);
        }
    } catch (const invalid_params_error& error) {
        respond_error(id, invalid_params, error.what());
    } catch (const json::exception& error) {
        respond_error(id, invalid_params, std::string("Invalid params: ") + error.what());
    } catch (const std::exception& error) {
        respond_error(id, internal_error, error.what());
    }
}

std::optional<json> server::answer(const std::string& method, const json& params) {
    // From here on further requests are refused and notifications other than exit are dropped;
    // exit_status changes from 1 to 0.
    if (method == "shutdown") {
        shut_down = true;
        // A JSON null is a result to send; std::nullopt would be answered as an unknown method.
        return json(nullptr);
    }
    if (method == "textDocument/hover") {
        return hover(document_of(params), position_of(params));
    }
    if (method == "textDocument/definition") {
        return definition(document_of(params), uri_of(params), position_of(params));
    }
    if (method == "textDocument/documentSymbol") {
        return document_symbols(document_of(params));
    }
    if (method == "textDocument/completion") {
        return completion(document_of(params), position_of(params));
    }
    if (method == "textDocument/codeAction") {
        return code_actions(document_of(params), uri_of(params), checked_range(params));
    }
    if (method == "textDocument/inlayHint") {
        return inlay_hints(document_of(params), checked_range(params));
    }
    return std::nullopt;
}

void server::handle_notification(const std::string& method, const json& params,
                                 std::string* document_text) {
    // Tested before the lifecycle flags, so that exit works before initialize and after shutdown.
    if (method == "exit") {
        exiting = true;
        return;
    }
    // A notification has no id to answer, so one that comes at the wrong time is dropped without
    // an error.
    if (!initialized || shut_down) {
        return;
    }
    try {
        if (method == "textDocument/didOpen") {
            open(params, document_text);
        } else if (method == "textDocument/didChange") {
            change(params, document_text);
        } else if (method == "textDocument/didClose") {
            close(params);
        }
        // Every other notification ("initialized", "$/..." and the rest) needs nothing.
    } catch (const invalid_params_error& error) {
        // The editor and the server now disagree on the text: say so where it shows.
        notify("window/showMessage",
               {{"type", message_type_error}, {"message", method + " ignored: " + error.what()}});
    } catch (const std::exception& error) {
        log_warning(method + " ignored: " + error.what());
    }
}

void server::open(const json& params, std::string* document_text) {
    const json& item = params.at("textDocument");
    const std::string& uri = item.at("uri").get_ref<const std::string&>();
    // When document_text is set, the JSON holds only the empty placeholder, so the pointer must
    // win. The string is moved out and can be taken once.
    std::string text = document_text != nullptr ? std::move(*document_text)
                                                : item.at("text").get_ref<const std::string&>();
    // Opening a document that is already open reuses its entry and replaces the text. If the
    // analysis throws, the entry stays, so later requests report a failed check rather than a
    // document that is not open.
    open_document& document = documents[uri];
    document.version = item.value("version", json(nullptr));
    analyse_and_publish(uri, document, std::move(text));
}

void server::change(const json& params, std::string* document_text) {
    const json& item = params.at("textDocument");
    const std::string& uri = item.at("uri").get_ref<const std::string&>();
    const auto found = documents.find(uri);
    if (found == documents.end()) {
        log_warning("didChange ignored: " + uri + " is not open");
        return;
    }
    // Called even when document_text is set, because it also refuses ranged changes. It runs
    // before the document is touched: a refused change leaves version, text and result as they
    // were.
    const std::string& changed = changed_text(params.at("contentChanges"));
    open_document& document = found->second;
    document.version = item.value("version", json(nullptr));
    std::string text = document_text != nullptr ? std::move(*document_text) : changed;
    // An empty function counts as false, so a server built without the check analyses each change
    // at once.
    if (newer_change && newer_change(uri)) {
        // Checking a text that a waiting change replaces is work nobody sees.
        document.result.reset();
        // The old result points into the text replaced here, so it had to be dropped first. The
        // version is already the new one and is published with the later check.
        document.text = std::move(text);
        document.put_off = true;
        return;
    }
    analyse_and_publish(uri, document, std::move(text));
}

void server::close(const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    if (documents.erase(uri) > 0) {
        // An empty list makes the editor remove the marks it still shows; closing a document that
        // was not open sends nothing.
        notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
    }
}

void server::analyse_and_publish(const std::string& uri, open_document& document,
                                 std::string text) {
    // The order matters: the old result goes before the text it points into, and put_off is
    // cleared before the analysis, which may throw. A failure thus leaves no result and put_off
    // false, the state that document_of reports as a failed check. Taking text by value lets
    // callers move in document.text itself.
    document.result.reset();
    document.text = std::move(text);
    document.put_off = false;
    // The analysis keeps pointing into document.text, so that string must stay unchanged while the
    // result lives. Adding other documents does no harm: an unordered_map does not move its
    // elements when it grows.
    document.result = std::make_unique<analysis>(document.text, options);
    json params = {{"uri", uri}, {"diagnostics", diagnostics(*document.result, uri)}};
    // A message without a version left null here, and the member is then omitted.
    if (document.version.is_number_integer()) {
        params["version"] = document.version;
    }
    notify("textDocument/publishDiagnostics", std::move(params));
}

const analysis& server::document_of(const json& params) {
    const std::string& uri = uri_of(params);
    const auto found = documents.find(uri);
    if (found == documents.end()) {
        throw invalid_params_error("The document " + uri + " is not open");
    }
    // A request may come before the put-off check has run. It is run now, so the diagnostics go
    // out ahead of the response and the answer fits the newest text received.
    if (found->second.put_off) {
        analyse_and_publish(uri, found->second, std::move(found->second.text));
    }
    if (!found->second.result) {
        // Its check failed (out of memory, say) and was reported then.
        throw std::runtime_error("The document " + uri + " could not be checked");
    }
    return *found->second.result;
}

void server::read_initialization_options(const json& params) {
    const auto given = params.find("initializationOptions");
    if (given == params.end() || !given->is_object() || !given->contains("disable")) {
        return;
    }
    // On a const value, operator[] requires the key to exist; the contains test above guarantees
    // it.
    const json& names = (*given)["disable"];
    if (!names.is_array()) {
        log_warning("initializationOptions.disable ignored: it must be a list of names");
        return;
    }
    const std::span<const finding_rule> rules = finding_rules();
    for (const json& name : names) {
        // The name of an error is refused like an unknown one, as errors cannot be disabled. Each
        // name is judged alone: one bad entry gives a warning, and the valid ones still take
        // effect.
        const bool known =
            name.is_string() &&
            std::any_of(rules.begin(), rules.end(), [&name](const finding_rule& rule) {
                return rule.level != severity::error && rule.name == name;
            });
        if (known) {
            options.disabled.push_back(name.get<std::string>());
        } else {
            log_warning("initializationOptions.disable: no warning is named " + name.dump());
        }
    }
}

void server::respond(const json& id, json result) {
    // The library reads a braced list of pairs that each begin with a string as an object; the
    // messages below are built the same way.
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void server::respond_error(const json& id, int code, const std::string& message) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void server::notify(const std::string& method, json params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// Goes to the editor's log, unlike window/showMessage, which puts the message in front of the
// user.
void server::log_warning(const std::string& message) {
    notify("window/logMessage", {{"type", message_type_warning}, {"message", message}});
}

}  // namespace tarnix::lsp
