// Fuzzing target: a session of the editor server. Input that starts as a header does
// ("Content-Length" or any "C") is the byte stream itself, framing faults and all;
// other input is a list of message bodies separated by a line holding "#", each framed
// with its exact length, so that mutations reach the handlers. Every sanitizer report
// and every exception that escapes the server is a finding, and so is a document text
// that the server's own reading decodes otherwise than the JSON library.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "lsp/document_text.h"
#include "lsp/server.h"
#include "protocol/framing.h"

namespace {

std::string framed(std::string_view bodies) {
    constexpr std::string_view separator = "\n#\n";
    std::string stream;
    for (;;) {
        const std::size_t end = bodies.find(separator);
        const std::string_view body = bodies.substr(0, end);
        stream += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        stream += body;
        if (end == std::string_view::npos) {
            return stream;
        }
        bodies.remove_prefix(end + separator.size());
    }
}

// The JSON library's value at the place the server's scan found, beside the server's
// decoding of it.
void check_document_text(const std::string& body) {
    const std::optional<tarnix::lsp::document_text_place> place =
        tarnix::lsp::find_document_text(body);
    if (!place) {
        return;
    }
    const nlohmann::json library = nlohmann::json::parse(
        std::string_view(body).substr(place->begin, place->end - place->begin), nullptr, false);
    std::string decoded = body;
    const bool valid = tarnix::lsp::decode_document_text(decoded, *place);
    if (valid != !library.is_discarded() || (valid && library.get<std::string>() != decoded)) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream input(!bytes.empty() && bytes.front() == 'C' ? std::string(bytes)
                                                                    : framed(bytes));
    tarnix::lsp::server server([](const nlohmann::json& message) {
        // As the server's main writes it: invalid UTF-8 replaced.
        static_cast<void>(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    });
    while (!server.finished()) {
        tarnix::protocol::read_result read = tarnix::protocol::read_message(input);
        if (read.status == tarnix::protocol::read_status::message) {
            check_document_text(read.body);
            server.handle_body(std::move(read.body));
        } else if (read.status == tarnix::protocol::read_status::bad_header) {
            server.handle_bad_header(read.problem);
        } else {
            break;
        }
    }
    return 0;
}
