// A didOpen or didChange message carries the whole document in one JSON string, and
// the JSON library reads a string a byte at a time: on a large script that costs more
// than checking it. So the server finds that one string itself, lets the library parse
// the rest of the message, and decodes the text in place, in the message's own buffer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix::lsp {

// Where a message's document text stands.
struct document_text_place {
    std::size_t begin = 0;  // the string's opening quote
    std::size_t end = 0;    // just after its closing quote
    // params.textDocument.text, or params.contentChanges[change].text where the array
    // holds `changes` elements.
    bool in_changes = false;
    std::size_t change = 0;
    std::size_t changes = 0;
};

// The place of the text at params.textDocument.text, or of the last change's text at
// params.contentChanges[last].text; none when the message holds neither, or is not
// JSON as far as its structure goes (the library then says what is wrong).
std::optional<document_text_place> find_document_text(std::string_view message);

// The message with the text's string replaced by "".
std::string without_document_text(std::string_view message, const document_text_place& place);

// Decodes the string at `place` into `message` itself, which then holds only the text;
// false, leaving `message` unusable, when the string is not a valid JSON string of
// UTF-8.
bool decode_document_text(std::string& message, const document_text_place& place);

// The document that `body` changes or closes, when it is a didChange or a didClose,
// judged from its first and last few bytes, where such a message names its method and
// document around the text: a quick look that may miss, never a parse. The read-ahead
// queue counts the waiting messages by it.
std::optional<std::string> document_changed_by(std::string_view body);

}  // namespace tarnix::lsp
