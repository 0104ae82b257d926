#include "lsp/document_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tarnix/utf8.h"

namespace tarnix::lsp {

namespace {

// How far from either end of a message its method and document are looked for.
constexpr std::size_t looked_at = 4096;

bool mentions(std::string_view body, std::string_view part) {
    const std::size_t head = std::min(body.size(), looked_at);
    if (body.substr(0, head).find(part) != std::string_view::npos) {
        return true;
    }
    const std::size_t tail = std::min(body.size() - head, looked_at);
    return body.substr(body.size() - tail).find(part) != std::string_view::npos;
}

bool is_json_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

constexpr std::string_view uri_key = "\"uri\"";

// The string value of the member whose key starts at `key`, when it is a member: the
// key's quote is not inside a string (an even run of backslashes stands before it), a
// colon follows, then a string that ends within the looked-at window. Of its escapes
// only those of a quote, a backslash and a slash, which some clients write in every
// URI, are read; a URI with another is missed.
std::optional<std::string> string_after_key(std::string_view body, std::size_t key) {
    std::size_t backslashes = 0;
    while (backslashes < key && body[key - backslashes - 1] == '\\') {
        ++backslashes;
    }
    if (backslashes % 2 != 0) {
        return std::nullopt;
    }
    std::size_t at = key + uri_key.size();
    const auto skip_blanks = [&] {
        while (at < body.size() && is_json_blank(body[at])) {
            ++at;
        }
    };
    skip_blanks();
    if (at == body.size() || body[at] != ':') {
        return std::nullopt;
    }
    ++at;
    skip_blanks();
    if (at == body.size() || body[at] != '"') {
        return std::nullopt;
    }
    const std::string_view rest = body.substr(at + 1, looked_at);
    std::string value;
    for (std::size_t each = 0; each < rest.size(); ++each) {
        if (rest[each] == '"') {
            return value;
        }
        if (rest[each] == '\\') {
            if (++each == rest.size() ||
                std::string_view("\"\\/").find(rest[each]) == std::string_view::npos) {
                return std::nullopt;
            }
        }
        value.push_back(rest[each]);
    }
    return std::nullopt;
}

// Eight bytes at a time: the bytes that need a look (a quote, a backslash, a control
// character or a byte of a multi-byte character), as the high bit of each. Bits above
// the lowest may be false (a borrow runs on), so only the lowest marks a byte for sure:
// the first that needs a look.
std::uint64_t special_bytes(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    const auto has_zero = [](std::uint64_t bytes) { return (bytes - ones) & ~bytes & highs; };
    const std::uint64_t control = (word - ones * 0x20) & ~word & highs;
    return has_zero(word ^ (ones * '"')) | has_zero(word ^ (ones * '\\')) | control |
           (word & highs);
}

bool is_plain(unsigned char byte) {
    return byte != '"' && byte != '\\' && byte >= 0x20 && byte < 0x80;
}

// Just after the string whose opening quote is at `at`, or npos when it does not end.
// Only its bounds are found; its contents are checked by whoever decodes it. A quote
// ends the string unless an odd run of backslashes stands before it.
std::size_t string_end(std::string_view text, std::size_t at) {
    for (std::size_t from = at + 1; from < text.size();) {
        const void* found = std::memchr(text.data() + from, '"', text.size() - from);
        if (found == nullptr) {
            return std::string_view::npos;
        }
        const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        std::size_t backslashes = 0;
        while (quote - backslashes > at + 1 && text[quote - backslashes - 1] == '\\') {
            ++backslashes;
        }
        if (backslashes % 2 == 0) {
            return quote + 1;
        }
        from = quote + 1;
    }
    return std::string_view::npos;
}

// One open object or array on the way from the message's top to where the scan is.
struct level {
    bool object = false;
    std::string_view key;  // of the member being read, in an object
    std::size_t elements = 0;
};

// Whether the path of open levels, with the member key `key` being read in the
// innermost, is params.textDocument.text or params.contentChanges[i].text.
enum class text_path { none, document, change };
text_path path_of(const std::vector<level>& levels) {
    if (levels.size() == 3 && levels[0].key == "params" && levels[1].key == "textDocument" &&
        levels[2].key == "text") {
        return text_path::document;
    }
    if (levels.size() == 4 && levels[0].key == "params" && levels[1].key == "contentChanges" &&
        !levels[2].object && levels[3].key == "text") {
        return text_path::change;
    }
    return text_path::none;
}

}  // namespace

std::optional<document_text_place> find_document_text(std::string_view message) {
    std::optional<document_text_place> found;
    std::vector<level> levels;
    std::size_t at = 0;
    const auto skip_blanks = [&] {
        while (at < message.size() && is_json_blank(message[at])) {
            ++at;
        }
    };
    const auto next_is = [&](char c) {
        skip_blanks();
        return at < message.size() && message[at] == c;
    };
    // Each round reads one value, then whatever closes or separates after it.
    for (;;) {
        skip_blanks();
        if (at >= message.size()) {
            return std::nullopt;
        }
        const char first = message[at];
        if (first == '{' || first == '[') {
            levels.push_back({first == '{', {}, 0});
            ++at;
            if (next_is(first == '{' ? '}' : ']')) {
                levels.pop_back();
                ++at;
            } else if (first == '{') {
                // The first member's key, and its colon.
                if (!next_is('"')) {
                    return std::nullopt;
                }
                const std::size_t end = string_end(message, at);
                if (end == std::string_view::npos) {
                    return std::nullopt;
                }
                levels.back().key = message.substr(at + 1, end - at - 2);
                at = end;
                if (!next_is(':')) {
                    return std::nullopt;
                }
                ++at;
                continue;
            } else {
                continue;
            }
        } else if (first == '"') {
            const std::size_t end = string_end(message, at);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            const text_path path = path_of(levels);
            if (path == text_path::document) {
                found = document_text_place{at, end, false, 0, 0};
            } else if (path == text_path::change) {
                found = document_text_place{at, end, true, levels[2].elements, 0};
            }
            at = end;
        } else {
            // A number, true, false or null: the library checks its spelling.
            const std::size_t start = at;
            while (at < message.size() && !is_json_blank(message[at]) && message[at] != ',' &&
                   message[at] != ']' && message[at] != '}') {
                ++at;
            }
            if (at == start) {
                return std::nullopt;
            }
        }
        // After a value: close levels, or go on to the next element or member.
        for (;;) {
            if (levels.empty()) {
                skip_blanks();
                if (at != message.size()) {
                    return std::nullopt;
                }
                if (found && found->in_changes) {
                    // Only the last change's text is the document's.
                    if (found->change + 1 != found->changes) {
                        return std::nullopt;
                    }
                }
                return found;
            }
            level& inner = levels.back();
            ++inner.elements;
            if (next_is(',')) {
                ++at;
                if (inner.object) {
                    if (!next_is('"')) {
                        return std::nullopt;
                    }
                    const std::size_t end = string_end(message, at);
                    if (end == std::string_view::npos) {
                        return std::nullopt;
                    }
                    inner.key = message.substr(at + 1, end - at - 2);
                    at = end;
                    if (!next_is(':')) {
                        return std::nullopt;
                    }
                    ++at;
                }
                break;
            }
            if (!next_is(inner.object ? '}' : ']')) {
                return std::nullopt;
            }
            ++at;
            if (found && found->in_changes && levels.size() == 3 && !inner.object &&
                levels[0].key == "params" && levels[1].key == "contentChanges") {
                found->changes = inner.elements;
            }
            levels.pop_back();
        }
    }
}

std::string without_document_text(std::string_view message, const document_text_place& place) {
    std::string rest;
    rest.reserve(message.size() - (place.end - place.begin) + 2);
    rest.append(message.substr(0, place.begin)).append("\"\"").append(message.substr(place.end));
    return rest;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The four hex digits at `at`, or -1.
long read_hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) {
        return -1;
    }
    long value = 0;
    for (std::size_t digit = at; digit < at + 4; ++digit) {
        const int nibble = hex_digit(text[digit]);
        if (nibble < 0) {
            return -1;
        }
        value = value * 16 + nibble;
    }
    return value;
}

// Writes `code_point` as UTF-8 at `out`; returns the bytes written.
std::size_t put_utf8(char* out, unsigned long code_point) {
    if (code_point < 0x80) {
        out[0] = static_cast<char>(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code_point >> 6));
        out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
        return 2;
    }
    if (code_point < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code_point >> 12));
        out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code_point >> 18));
    out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 4;
}

}  // namespace

bool decode_document_text(std::string& message, const document_text_place& place) {
    // Decoding never lengthens the text, so it is written over the message from its
    // start: `written` never passes `read`.
    const std::string_view text(message.data(), place.end - 1);  // up to the closing quote
    char* const out = message.data();
    std::size_t written = 0;
    std::size_t read = place.begin + 1;
    while (read < text.size()) {
        // Plain bytes move eight at a time, as they are scanned; a word is loaded whole
        // before it is stored, so the overlap of the two places does no harm.
        while (read + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + read, sizeof word);
            const std::uint64_t special = special_bytes(word);
            if (special == 0) {
                std::memcpy(out + written, &word, sizeof word);
                read += 8;
                written += 8;
                continue;
            }
            // The plain bytes before the first special one go in one store, where it
            // stays clear of the bytes still to read (the message's start before the
            // text sees to that), on a little-endian machine: the first byte is the
            // lowest.
            if (std::endian::native == std::endian::little && read - written >= sizeof word) {
                std::memcpy(out + written, &word, sizeof word);
                const auto plain = static_cast<std::size_t>(std::countr_zero(special) / 8);
                read += plain;
                written += plain;
                // A script's line end, the escape met most by far, taken here.
                if (text[read] == '\\' && read + 1 < text.size() && text[read + 1] == 'n') {
                    out[written++] = '\n';
                    read += 2;
                    continue;
                }
            }
            break;
        }
        // Up to the byte in that word that needs a look.
        while (read < text.size() && is_plain(static_cast<unsigned char>(text[read]))) {
            out[written++] = text[read++];
        }
        if (read == text.size()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(text[read]);
        if (byte >= 0x80) {
            const utf8_character character = utf8_character_at(text, read);
            if (character.form != utf8_form::valid) {
                return false;
            }
            const std::size_t length = character.bytes;
            std::memmove(out + written, text.data() + read, length);
            written += length;
            read += length;
            continue;
        }
        if (byte != '\\' || read + 1 >= text.size()) {
            return false;  // a control character, or a quote that ends the string early
        }
        const char escaped = text[read + 1];
        read += 2;
        char simple = 0;
        switch (escaped) {
            case '"':
            case '\\':
            case '/':
                simple = escaped;
                break;
            case 'b':
                simple = '\b';
                break;
            case 'f':
                simple = '\f';
                break;
            case 'n':
                simple = '\n';
                break;
            case 'r':
                simple = '\r';
                break;
            case 't':
                simple = '\t';
                break;
            case 'u': {
                long code_point = read_hex4(text, read);
                read += 4;
                if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
                    return false;  // a low surrogate alone
                }
                if (code_point >= 0xD800 && code_point <= 0xDBFF) {
                    if (read + 6 > text.size() || text[read] != '\\' || text[read + 1] != 'u') {
                        return false;
                    }
                    const long low = read_hex4(text, read + 2);
                    if (low < 0xDC00 || low > 0xDFFF) {
                        return false;
                    }
                    read += 6;
                    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
                }
                if (code_point < 0) {
                    return false;
                }
                written += put_utf8(out + written, static_cast<unsigned long>(code_point));
                continue;
            }
            default:
                return false;
        }
        out[written++] = simple;
    }
    message.resize(written);
    return true;
}

std::optional<std::string> document_changed_by(std::string_view body) {
    if (!mentions(body, "\"textDocument/didChange\"") &&
        !mentions(body, "\"textDocument/didClose\"")) {
        return std::nullopt;
    }
    const std::size_t head = std::min(body.size(), looked_at);
    const std::size_t tail = std::max(head, body.size() - std::min(body.size(), looked_at));
    const auto member_in = [body](std::size_t from, std::size_t to) -> std::optional<std::string> {
        const std::string_view window = body.substr(0, to);
        for (std::size_t key = window.find(uri_key, from); key != std::string_view::npos;
             key = window.find(uri_key, key + 1)) {
            if (std::optional<std::string> uri = string_after_key(body, key)) {
                return uri;
            }
        }
        return std::nullopt;
    };
    if (std::optional<std::string> uri = member_in(0, head)) {
        return uri;
    }
    if (std::optional<std::string> uri = member_in(tail, body.size())) {
        return uri;
    }
    return std::nullopt;
}

}  // namespace tarnix::lsp
