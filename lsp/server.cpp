/*
 * Turns each message body into a JSON-RPC call on one handler and sends what comes of it through
 * the sender. handle_body parses, handle_message sorts by kind, and two tables map method names to
 * member functions: request handlers return the result, notification handlers change the open
 * documents or the settings. A change of text or settings clears a document's analysis; the new
 * check runs at once through analyse_and_publish, or is put off and queued for work_while_idle. A
 * request about a document that is put off has it checked first, in checked_document.
 */
#include "lsp/server.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "lsp/document_text.h"
#include "lsp/editor_features.h"
#include "lsp/to_proto.h"
#include "protocol/json_rpc.h"

namespace tarnix::lsp {

using nlohmann::json;
namespace json_rpc = protocol::json_rpc;
using from_proto::invalid_params_error;

namespace {

// A request understood and refused, with the reason the editor shows.
class request_refused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Whether the message holds "" where `place` says a didOpen's or a didChange's text was.
bool holds_text_placeholder(const json& message, const document_text_place& place) {
    // Null for a missing key as for a value that is no object, so that the lookups below can be
    // chained on a message of any shape without an exception.
    const auto member = [](const json& object, const char* key) -> const json* {
        if (!object.is_object()) {
            return nullptr;
        }
        const auto found = object.find(key);
        return found == object.end() ? nullptr : &*found;
    };
    // This runs before read_envelope has looked at the message, so neither member can be taken for
    // granted.
    const json* method = member(message, "method");
    const json* params = member(message, "params");
    if (method == nullptr || params == nullptr) {
        return false;
    }
    const json* text = nullptr;
    // The method must agree with the kind of place: a didOpen has its text at
    // params.textDocument.text, a didChange at params.contentChanges[change].text.
    if (!place.in_changes && *method == "textDocument/didOpen") {
        if (const json* item = member(*params, "textDocument")) {
            text = member(*item, "text");
        }
    } else if (place.in_changes && *method == "textDocument/didChange") {
        const json* changes = member(*params, "contentChanges");
        // The count must match too, not just the index: if the scan counted 3 changes and the
        // parser sees 2 or 4, they read different lists, and the place means nothing here.
        if (changes != nullptr && changes->is_array() && changes->size() == place.changes) {
            text = member((*changes)[place.change], "text");
        }
    }
    return text != nullptr && *text == "";
}

}  // namespace

// One entry of `documents`, in one of three states: checked (`result` set), put off (`put_off`
// set, no result), or failed (neither). checked_document tells the last two apart: it checks the
// one and refuses the other.
struct server::open_document {
    lsp::document text;
    // Goes out with the diagnostics, so open and change set it before analyse_and_publish can run.
    std::optional<std::int64_t> version;
    // The text's analysis, none while put off or when its check failed; the document
    // holds it, until the text changes.
    const analysis* result = nullptr;
    // While this is set, the uri has an entry in put_off_uris; that is why the code that sets it
    // also queues the uri, and does neither when it is set already.
    bool put_off = false;  // `text` is not checked yet
};

// A method is served as a request only if it is listed here. The keys view string literals, which
// outlive the table, and a lookup by std::string makes no copy of the name.
const std::unordered_map<std::string_view, server::request_handler> server::requests = {
    {"initialize", &server::initialize},
    {"shutdown", &server::shutdown},
    {"textDocument/hover", &server::hover},
    {"textDocument/definition", &server::definition},
    {"textDocument/documentSymbol", &server::document_symbols},
    {"textDocument/completion", &server::completion},
    {"textDocument/codeAction", &server::code_actions},
    {"textDocument/inlayHint", &server::inlay_hints},
    {"textDocument/references", &server::references},
    {"textDocument/documentHighlight", &server::document_highlights},
    {"textDocument/prepareRename", &server::prepare_rename},
    {"textDocument/rename", &server::rename},
    {"textDocument/semanticTokens/full", &server::semantic_tokens},
    {"textDocument/semanticTokens/range", &server::semantic_tokens_in_range},
    {"textDocument/foldingRange", &server::folding_ranges},
    {"textDocument/formatting", &server::format_document},
    {"textDocument/rangeFormatting", &server::format_range},
    {"textDocument/signatureHelp", &server::signature_help},
};

// Every other notification ("initialized", "$/..." and the rest) needs nothing.
const std::unordered_map<std::string_view, server::notification_handler> server::notifications = {
    {"textDocument/didOpen", &server::open},
    {"textDocument/didChange", &server::change},
    {"textDocument/didClose", &server::close},
    {"workspace/didChangeConfiguration", &server::change_configuration},
};

// `newer_change` may be empty, as its default is: change then checks every text at once.
// `line_ends` is handed to each document when it is opened.
server::server(sender send, newer_change_check newer_change, line_end_reading line_ends)
    : send(std::move(send)), newer_change(std::move(newer_change)), line_ends(line_ends) {}

// Defined here, where open_document is complete: the header only declares it, and the unique_ptrs
// in `documents` need the whole type to delete one.
server::~server() = default;

// Drops entries that no longer need a check, then does at most one check, so that the caller can
// look for a new message before the next. With a, b and c queued and a closed since, the first
// call drops a, checks b and returns true; the second checks c and returns false.
bool server::work_while_idle() {
    while (!put_off_uris.empty()) {
        // Moved out before pop_front destroys the element, as the name is still needed for the
        // check and the warning.
        const std::string uri = std::move(put_off_uris.front());
        put_off_uris.pop_front();
        const auto found = documents.find(uri);
        if (found == documents.end() || !found->second->put_off) {
            continue;  // closed, or checked for a request since
        }
        // The entry is gone and analyse_and_publish clears `put_off` before it starts, so a check
        // that throws is not tried again in a loop; the document has no result until something
        // checks it anew.
        try {
            analyse_and_publish(uri, *found->second);
        } catch (const std::exception& error) {
            log_warning("the check of " + uri + " failed: " + error.what());
        }
        // True may count entries that turn out stale; the next call then drops them and returns
        // false without a check.
        return !put_off_uris.empty();
    }
    return false;
}

// The pointer holds until the document is closed or opened again. Growth of the map does not move
// the document, since the map holds it through a unique_ptr.
const document* server::document_named(const std::string& uri) const {
    const auto found = documents.find(uri);
    return found == documents.end() ? nullptr : &found->second->text;
}

// False as well for a document that is not open and for one whose check failed.
bool server::checked(const std::string& uri) const {
    const auto found = documents.find(uri);
    return found != documents.end() && found->second->result != nullptr;
}

// Spares the parser a large text: find_document_text looks for it in the raw body, and only the
// rest is parsed. The text then travels beside the message as `document_text`, with `body` itself
// as its buffer. A null `document_text` tells open and change to read the text from the message as
// usual.
void server::handle_body(std::string body) {
    std::optional<document_text_place> place = find_document_text(body);
    // The last two arguments mean no callback and no exceptions: bad JSON gives a discarded value,
    // tested below, instead of a throw.
    json message = json::parse(place ? without_document_text(body, *place) : body, nullptr, false);
    // Only a message that parsed can be compared with the place; one that did not goes straight to
    // the parse error.
    if (place && !message.is_discarded() && !holds_text_placeholder(message, *place)) {
        // The library reads the message otherwise than the scan did: it has the last word.
        place.reset();
        message = json::parse(body, nullptr, false);
    }
    // Decoding comes last because it turns `body` from the message into the text, after which
    // nothing can be parsed from it. It can fail on its own, since the parser never saw that text,
    // and the whole message then counts as bad JSON.
    if (message.is_discarded() || (place && !decode_document_text(body, *place))) {
        send(json_rpc::error_response(nullptr, json_rpc::error_code::parse_error,
                                      "Parse error: the message is not JSON"));
        return;
    }
    // `body` lives only until this call returns, so a handler that keeps the text has to move or
    // copy it out.
    handle_message(message, place ? &body : nullptr);
}

// Answered like a body that is not JSON: the same code, no id, and no change to the server's
// state.
void server::handle_bad_header(std::string_view problem) {
    send(json_rpc::error_response(nullptr, json_rpc::error_code::parse_error,
                                  "Parse error: " + std::string(problem)));
}

void server::handle_message(const json& message, std::string* document_text) {
    // Both outcomes come back in one variant: a fault is answered with the id, code and message it
    // carries, and only an envelope goes on to be dispatched.
    const auto read = json_rpc::read_envelope(message);
    if (const auto* fault = std::get_if<json_rpc::envelope_fault>(&read)) {
        send(json_rpc::error_response(fault->id, fault->code, fault->message));
        return;
    }
    const auto& envelope = std::get<json_rpc::envelope>(read);
    switch (envelope.kind) {
        case json_rpc::message_kind::response:
            // The server sends no requests, so there is nothing to do.
            break;
        case json_rpc::message_kind::notification:
            // Only this path takes `document_text`, as didOpen and didChange are notifications.
            // Sent with an id, they would be requests, which the request table does not list.
            handle_notification(*envelope.method, *envelope.params, document_text);
            break;
        case json_rpc::message_kind::request:
            handle_request(*envelope.id, *envelope.method, *envelope.params);
            break;
    }
}

// The lifecycle is tested before the table, so an unknown method sent before initialize is
// answered with server_not_initialized, not with method_not_found.
void server::handle_request(const json& id, const std::string& method, const json& params) {
    const auto fail = [this, &id](json_rpc::error_code code, const std::string& message) {
        send(json_rpc::error_response(&id, code, message));
    };
    if (method == "initialize" && initialized) {
        fail(json_rpc::error_code::invalid_request, "initialize may come only once");
        return;
    }
    if (method != "initialize" && !initialized) {
        fail(json_rpc::error_code::server_not_initialized, "The server is not initialized yet");
        return;
    }
    // The shutdown handler sets this, so a second shutdown is refused too.
    if (shut_down) {
        fail(json_rpc::error_code::invalid_request, "The server is shutting down");
        return;
    }
    const auto handler = requests.find(method);
    if (handler == requests.end()) {
        // The name is known, only not as a request, so "not found" would mislead. `exiting` stays
        // unset and the server goes on.
        if (method == "exit") {
            fail(json_rpc::error_code::invalid_request, "exit is a notification and takes no id");
        } else {
            fail(json_rpc::error_code::method_not_found, "Method not found: " + method);
        }
        return;
    }
    // The first catch that fits is taken, so the order counts: std::exception fits the others as
    // well and must stay last, or a refusal meant for the user would go out as an internal error.
    try {
        respond(id, (this->*handler->second)(params));
    } catch (const invalid_params_error& error) {
        fail(json_rpc::error_code::invalid_params, error.what());
    } catch (const request_refused& error) {
        fail(json_rpc::error_code::request_failed, error.what());
    } catch (const json::exception& error) {
        // Missing or mistyped members end here: at and get_ref in the handlers throw the library's
        // own exceptions, as for a rename without newName.
        fail(json_rpc::error_code::invalid_params, std::string("Invalid params: ") + error.what());
    } catch (const std::exception& error) {
        fail(json_rpc::error_code::internal_error, error.what());
    }
}

// A notification has no response to carry an error, so a fault is told through another
// notification. exit is tested ahead of the lifecycle because it must work in every state, before
// initialize and after shutdown alike.
void server::handle_notification(const std::string& method, const json& params,
                                 std::string* document_text) {
    if (method == "exit") {
        // Only marks the end: the loop learns it from finished(), and exit_status depends on
        // whether shutdown came before.
        exiting = true;
        return;
    }
    const auto handler = notifications.find(method);
    if (!initialized || shut_down || handler == notifications.end()) {
        return;
    }
    try {
        (this->*handler->second)(params, document_text);
    } catch (const invalid_params_error& error) {
        // The editor and the server now disagree on the text: say so where it shows.
        notify("window/showMessage", to_proto::message(to_proto::message_type::error,
                                                       method + " ignored: " + error.what()));
    } catch (const std::exception& error) {
        // Goes to the log only. The library's exceptions come this way too, as for a didOpen
        // without a uri.
        log_warning(method + " ignored: " + error.what());
    }
}

json server::initialize(const json& params) {
    initialized = true;
    // Kept for change_configuration, which sends a refresh request only to a client that takes
    // one.
    client_refreshes_inlay_hints = from_proto::refreshes_inlay_hints(params);
    // No document can be open yet, as didOpen is dropped until initialize has come, so new
    // settings need no second check here as they do in change_configuration.
    if (const auto options = params.find("initializationOptions"); options != params.end()) {
        take_settings(*options, "initializationOptions");
        line_ends_command = from_proto::line_ends_command_of(*options);
    }
    return to_proto::initialize_result();
}

// From here on requests are refused and notifications other than exit are dropped, while
// exit_status turns from 1 to 0.
json server::shutdown(const json&) {
    shut_down = true;
    return nullptr;
}

// The pattern of the handlers that take a position: checked_document comes first and leaves
// `result` set, and a position without an offset gives an empty answer, not an error. The lsp:: is
// needed, since inside the class the plain name finds this member.
json server::hover(const json& params) {
    const open_document& open = checked_document(params);
    const std::optional<std::uint32_t> offset =
        open.text.offset_of(from_proto::position_of(params));
    return to_proto::hover(open.text, offset ? lsp::hover(*open.result, *offset) : std::nullopt);
}

// A definition is looked for in the same document, so the uri asked about is also the one in the
// answer.
json server::definition(const json& params) {
    const open_document& open = checked_document(params);
    const std::optional<std::uint32_t> offset =
        open.text.offset_of(from_proto::position_of(params));
    return to_proto::location(open.text, from_proto::uri_of(params),
                              offset ? lsp::definition(*open.result, *offset) : std::nullopt);
}

json server::document_symbols(const json& params) {
    const open_document& open = checked_document(params);
    return to_proto::document_symbols(open.text, lsp::document_symbols(*open.result));
}

json server::completion(const json& params) {
    const open_document& open = checked_document(params);
    const std::optional<std::uint32_t> offset =
        open.text.offset_of(from_proto::position_of(params));
    if (!offset) {
        return json::array();
    }
    return to_proto::completion(lsp::completion(*open.result, *offset));
}

json server::code_actions(const json& params) {
    const open_document& open = checked_document(params);
    const range asked = from_proto::range_of(params);
    // offset_at_or_end gives an offset for every position, where offset_of may give none, so a
    // range that runs past the last line is still answered.
    const byte_span span = {open.text.offset_at_or_end(asked.start),
                            open.text.offset_at_or_end(asked.end)};
    return to_proto::code_actions(open.text, from_proto::uri_of(params),
                                  lsp::code_actions(*open.result, span), line_ends_command);
}

json server::inlay_hints(const json& params) {
    const open_document& open = checked_document(params);
    const range asked = from_proto::range_of(params);
    const byte_span span = {open.text.offset_at_or_end(asked.start),
                            open.text.offset_at_or_end(asked.end)};
    return to_proto::inlay_hints(open.text,
                                 lsp::inlay_hints(*open.result, span, settings.value_hints));
}

json server::references(const json& params) {
    const open_document& open = checked_document(params);
    const std::optional<std::uint32_t> offset =
        open.text.offset_of(from_proto::position_of(params));
    // A missing context, or one that is no object, counts as includeDeclaration false. is_object
    // has to be tested first, because value() throws on other types.
    const auto context = params.find("context");
    const bool with_declaration = context != params.end() && context->is_object() &&
                                  context->value("includeDeclaration", false);
    return to_proto::references(open.text, from_proto::uri_of(params),
                                offset ? name_at(*open.result, *offset) : std::nullopt,
                                with_declaration);
}

// Uses name_at as references does, so the two agree on which name stands at a position.
json server::document_highlights(const json& params) {
    const open_document& open = checked_document(params);
    const std::optional<std::uint32_t> offset =
        open.text.offset_of(from_proto::position_of(params));
    return to_proto::document_highlights(open.text,
                                         offset ? name_at(*open.result, *offset) : std::nullopt);
}

// A refusal is thrown rather than returned as null, so that handle_request sends its reason along
// as a request_failed error.
json server::prepare_rename(const json& params) {
    const open_document& open = checked_document(params);
    const std::optional<std::uint32_t> offset =
        open.text.offset_of(from_proto::position_of(params));
    if (!offset) {
        throw request_refused("Only a variable, a label or a loop can be renamed.");
    }
    const rename_target target = lsp::prepare_rename(*open.result, *offset);
    if (!target.span) {
        throw request_refused(target.refusal);
    }
    return to_proto::prepared_rename(open.text, *target.span, open.result->text_of(*target.span));
}

json server::rename(const json& params) {
    const open_document& open = checked_document(params);
    const std::string& new_name = params.at("newName").get_ref<const std::string&>();
    const std::optional<std::uint32_t> offset =
        open.text.offset_of(from_proto::position_of(params));
    if (!offset) {
        throw request_refused("Only a variable, a label or a loop can be renamed.");
    }
    const rename_result renamed = lsp::rename(*open.result, *offset, new_name);
    // Here an empty refusal means success, whereas prepare_rename goes by whether there is a span.
    if (!renamed.refusal.empty()) {
        throw request_refused(renamed.refusal);
    }
    return to_proto::rename_edit(open.text, from_proto::uri_of(params), renamed.edits);
}

json server::semantic_tokens(const json& params) {
    const open_document& open = checked_document(params);
    // Measured on the analysis's own text, whose offsets the tokens are in.
    const byte_span whole = {0, static_cast<std::uint32_t>(open.result->text().size())};
    return to_proto::semantic_tokens(open.text, lsp::semantic_tokens(*open.result, whole));
}

json server::semantic_tokens_in_range(const json& params) {
    const open_document& open = checked_document(params);
    const range asked = from_proto::range_of(params);
    const byte_span span = {open.text.offset_at_or_end(asked.start),
                            open.text.offset_at_or_end(asked.end)};
    return to_proto::semantic_tokens(open.text, lsp::semantic_tokens(*open.result, span));
}

json server::folding_ranges(const json& params) {
    const open_document& open = checked_document(params);
    return to_proto::folding_ranges(open.text, lsp::folding_ranges(*open.result));
}

// Takes the same path as format_range; std::nullopt in place of a span asks for the whole
// document.
json server::format_document(const json& params) {
    const open_document& open = checked_document(params);
    return to_proto::formatting_edits(
        open.text,
        formatting(*open.result, open.text.text(), std::nullopt, {open.text.reads_crlf_as_lf()}));
}

json server::format_range(const json& params) {
    const open_document& open = checked_document(params);
    const range asked = from_proto::range_of(params);
    const byte_span span = {open.text.offset_at_or_end(asked.start),
                            open.text.offset_at_or_end(asked.end)};
    return to_proto::formatting_edits(open.text, formatting(*open.result, open.text.text(), span,
                                                            {open.text.reads_crlf_as_lf()}));
}

json server::signature_help(const json& params) {
    const open_document& open = checked_document(params);
    const std::optional<std::uint32_t> offset =
        open.text.offset_of(from_proto::position_of(params));
    return to_proto::signature_help(offset ? command_being_typed(*open.result, *offset) : nullptr);
}

// Unlike change, this never puts the check off, even if newer messages wait.
void server::open(const json& params, std::string* document_text) {
    const json& item = params.at("textDocument");
    const std::string& uri = item.at("uri").get_ref<const std::string&>();
    // Moved when the message came without it: a document may be large.
    std::string text;
    if (document_text != nullptr) {
        text = std::move(*document_text);
    } else {
        text = item.at("text").get_ref<const std::string&>();
    }
    auto& open = documents[uri];
    open.reset();  // a document opened again: its old text goes first
    // The braces fill the members in order: text, version, no result yet, not put off.
    open = std::make_unique<open_document>(open_document{
        lsp::document(std::move(text), line_ends, analysis_options_of(settings.checks)),
        from_proto::version_of(item), nullptr, false});
    // An entry in put_off_uris from an earlier opening of the same uri does no harm:
    // work_while_idle finds `put_off` unset and skips it.
    analyse_and_publish(uri, *open);
}

// Applies the changes in order, each to the text the one before left, then checks the result or
// puts that off. If three didChange messages are waiting and newer_change sees them, the first two
// are only applied and the third is checked.
void server::change(const json& params, std::string* document_text) {
    const json& item = params.at("textDocument");
    const std::string& uri = item.at("uri").get_ref<const std::string&>();
    const auto found = documents.find(uri);
    if (found == documents.end()) {
        log_warning("didChange ignored: " + uri + " is not open");
        return;
    }
    // Every change is read before any is applied, so that a fault leaves the text whole.
    const std::vector<from_proto::content_change> changes =
        from_proto::content_changes(params, document_text);
    open_document& open = *found->second;
    open.result = nullptr;  // it is of the text about to change
    for (const from_proto::content_change& change : changes) {
        // `change.text` is a pointer, so the test against `document_text` compares addresses, not
        // contents: a full text that came beside the message is left for the move after the loop.
        if (change.replaced) {
            open.text.apply(*change.replaced, *change.text);
        } else if (change.text != document_text) {
            open.text.replace(*change.text);
        }
    }
    // The last change's text, taken out of the message, is moved rather than copied.
    if (!changes.back().replaced && document_text != nullptr) {
        open.text.replace(std::move(*document_text));
    }
    // Set before the check or its putting off, so that the diagnostics carry the version of the
    // text they are of.
    open.version = from_proto::version_of(item);
    if (newer_change && newer_change(uri)) {
        // Checking a text that a waiting change replaces is work nobody sees.
        if (!open.put_off) {
            // A document put off already keeps its one entry and its place in the queue.
            open.put_off = true;
            put_off_uris.push_back(uri);
        }
        return;
    }
    analyse_and_publish(uri, open);
}

// A queued entry may stay behind; work_while_idle drops it when it finds no such document.
void server::close(const json& params, std::string*) {
    const std::string uri = from_proto::uri_of(params);
    if (documents.erase(uri) > 0) {
        notify("textDocument/publishDiagnostics", to_proto::cleared_diagnostics(uri));
    }
}

// The settings VS Code sends under its section's name; every open document is checked
// again with them, one at a time while no message waits.
void server::change_configuration(const json& params, std::string*) {
    const auto settings_given = params.find("settings");
    if (settings_given == params.end() || !settings_given->is_object()) {
        return;
    }
    const auto ours = settings_given->find("tarnix");
    if (ours == settings_given->end()) {
        return;
    }
    // Read before take_settings overwrites it, to tell whether the hints shown in the editor are
    // out of date.
    const bool value_hints = settings.value_hints;
    take_settings(*ours, "settings.tarnix");
    if (settings.value_hints != value_hints && client_refreshes_inlay_hints) {
        // A request of the server's own, so it needs an id; the answer comes back as a response,
        // which handle_message passes over.
        send(to_proto::inlay_hint_refresh(next_request_id++));
    }
    for (auto& [uri, open] : documents) {
        open->text.set_options(analysis_options_of(settings.checks));
        open->result = nullptr;
        // One put off already will be checked with the new options anyway.
        if (!open->put_off) {
            open->put_off = true;
            put_off_uris.push_back(uri);
        }
    }
}

// Replaces the settings as a whole with what settings_of read, merging nothing from the old ones.
// Problems are logged and do not stop the rest from taking effect.
void server::take_settings(const json& options, const std::string& where) {
    from_proto::read_settings read = from_proto::settings_of(options, where);
    for (const std::string& problem : read.problems) {
        log_warning(problem);
    }
    settings = std::move(read.settings);
}

// Both fields are reset before analysed() runs. If it throws, the document is neither checked nor
// put off, and checked_document refuses it instead of repeating a failing check for each request.
void server::analyse_and_publish(const std::string& uri, open_document& open) {
    open.result = nullptr;
    open.put_off = false;
    // Points into what `open.text` holds, so whoever changes the text or its options must clear
    // it.
    open.result = &open.text.analysed();
    notify(
        "textDocument/publishDiagnostics",
        to_proto::published_diagnostics(open.text, uri, open.version, diagnostics(*open.result)));
}

// The reference stays good while the document is open. A check made here publishes its diagnostics
// before the request is answered, and leaves the queued entry to be skipped later.
server::open_document& server::checked_document(const json& params) {
    const std::string& uri = from_proto::uri_of(params);
    const auto found = documents.find(uri);
    if (found == documents.end()) {
        throw invalid_params_error("The document " + uri + " is not open");
    }
    open_document& open = *found->second;
    if (open.put_off) {
        analyse_and_publish(uri, open);
    }
    if (!open.result) {
        // Its check failed (out of memory, say) and was reported then.
        throw std::runtime_error("The document " + uri + " could not be checked");
    }
    return open;
}

void server::respond(const json& id, json result) {
    send(json_rpc::response(id, std::move(result)));
}

void server::notify(std::string_view method, json params) {
    send(json_rpc::notification(method, std::move(params)));
}

void server::log_warning(const std::string& message) {
    notify("window/logMessage", to_proto::message(to_proto::message_type::warning, message));
}

}  // namespace tarnix::lsp
