// Random sequences of ranged edits, in the protocol's positions, against a fresh server
// given the final text: every answer must be the same. The edits' positions are worked
// out here by a plain walk over the text, apart from the server's own line model.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "lsp/server.h"
#include "tarnix/incremental.h"

namespace tarnix::lsp {
namespace {

using nlohmann::json;

// Shared by all sessions, so that answers which carry the uri can be compared as they are.
const std::string uri = "file:///work/edited.tnx";

// A server and the messages it sent during the last call. No newer_change is given, so no text
// change is put off and nothing here has to call work_while_idle.
class session {
  public:
    // The sender captures `this`, so a session must stay where it was built. initialize has to
    // come first, as the server refuses other requests and drops notifications until then.
    explicit session(line_end_reading line_ends = line_end_reading::as_written)
        : under_test([this](const json& message) { sent.push_back(message); }, nullptr, line_ends) {
        handle({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", {}}});
    }
    // Returns the last message sent during this call, or null if there was none. Going through
    // dump and handle_body puts the server's own scan for the document's text to the test as well.
    json handle(const json& message) {
        sent.clear();
        under_test.handle_body(message.dump());
        return sent.empty() ? json() : sent.back();
    }
    // `params` is a copy, since the document is added to it. Only the result is returned, which is
    // null if the server answered with an error.
    json ask(const std::string& method, json params) {
        params["textDocument"] = {{"uri", uri}};
        return handle(
            {{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}})["result"];
    }
    // Returns the diagnostics that the server publishes on opening.
    json open(const std::string& text) {
        return handle(
            {{"jsonrpc", "2.0"},
             {"method", "textDocument/didOpen"},
             {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", text}}}}}});
    }

    // The changes count one after another, each against the text the one before left. The version
    // stays 1, as only the diagnostics themselves are compared.
    json change(const json& changes) {
        return handle(
            {{"jsonrpc", "2.0"},
             {"method", "textDocument/didChange"},
             {"params",
              {{"textDocument", {{"uri", uri}, {"version", 1}}}, {"contentChanges", changes}}}});
    }
    // The document must be open: document_named gives nullptr otherwise.
    incremental_analysis::edit_counts edits_followed() const {
        return under_test.document_named(uri)->edits_followed();
    }

  private:
    // Declared before `under_test`, whose sender writes into it, so that it is built first and
    // destroyed last.
    std::vector<json> sent;
    server under_test;
};

// The protocol position of byte `offset`: lines end at CR LF, LF or a lone CR; a
// character of four UTF-8 bytes is two UTF-16 units.
json position_of(const std::string& text, std::size_t offset) {
    int line = 0;
    int character = 0;
    // Steps over whole characters and line ends, so an offset inside one would be passed, not met;
    // callers keep to offsets that is_boundary accepts.
    for (std::size_t at = 0; at < offset;) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Has to come before the test for a single CR or LF, or CR LF would count as two lines.
        if (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            at += 2;
            ++line;
            character = 0;
        } else if (byte == '\r' || byte == '\n') {
            ++at;
            ++line;
            character = 0;
        } else {
            // The first byte tells the length: 0xC3 starts two bytes, 0xF0 four. This relies on
            // `at` standing at the start of a character.
            const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            at += length;
            character += length == 4 ? 2 : 1;
        }
    }
    return {{"line", line}, {"character", character}};
}

// Whether an edit may start or end at `offset`: a character's first byte, not between
// the CR and the LF of a line end.
bool is_boundary(const std::string& text, std::size_t offset) {
    // Both ends of the text are boundaries, and settling them first keeps the two reads below
    // inside the text.
    if (offset == 0 || offset == text.size()) {
        return true;
    }
    const auto byte = static_cast<unsigned char>(text[offset]);
    // Bytes 0x80 to 0xBF continue a character. Of CR LF alone, offsets 0 and 2 pass and 1 does
    // not.
    return (byte & 0xC0) != 0x80 && !(text[offset - 1] == '\r' && byte == '\n');
}

// Every answer of `edited`, whose last change published `edited_published`, must be
// that of a fresh session given `text`.
void expect_answers_as_fresh(session& edited, const json& edited_published, const std::string& text,
                             line_end_reading line_ends = line_end_reading::as_written) {
    session fresh(line_ends);
    const json published = fresh.open(text);
    ASSERT_EQ(edited.ask("textDocument/documentSymbol", json::object()),
              fresh.ask("textDocument/documentSymbol", json::object()))
        << text;
    // The texts stay far below 999 lines, so this covers them whole. The handlers for full tokens
    // and folding do not read the range.
    const json everything = {
        {"range",
         {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 999}, {"character", 0}}}}}};
    for (const char* method : {"textDocument/inlayHint", "textDocument/semanticTokens/full",
                               "textDocument/foldingRange", "textDocument/codeAction"}) {
        ASSERT_EQ(edited.ask(method, everything), fresh.ask(method, everything))
            << method << " of " << text;
    }
    // Runs up to and including text.size(), so the position after the last character is asked
    // about too.
    for (std::size_t offset = 0; offset <= text.size(); ++offset) {
        if (!is_boundary(text, offset)) {
            continue;
        }
        const json at = {{"position", position_of(text, offset)}};
        ASSERT_EQ(edited.ask("textDocument/hover", at), fresh.ask("textDocument/hover", at))
            << offset << " of " << text;
    }
    // The diagnostics of the last change, as a fresh open publishes them.
    ASSERT_EQ(edited_published["method"], "textDocument/publishDiagnostics");
    // Had the last change been ignored, its message would be a warning or an error shown to the
    // user, which the test of the method above catches.
    EXPECT_EQ(edited_published["params"]["diagnostics"], published["params"]["diagnostics"])
        << text;
}

// Edits at any character boundary, on texts that need not be valid scripts: they may cut through
// words, strings and line ends.
TEST(DifferentialEdits, AnEditedDocumentAnswersAsAFreshOneWithItsText) {
    // Whole lines beside fragments. "STUN 10" ends in a lone CR and the blank line is a lone LF,
    // so the two together make one CR LF, and an edit can join or part them.
    const std::vector<std::string> pieces = {"SIMPLE n\n",
                                             "FORCE n = 3\n",
                                             "DECIMAL r\n",
                                             "ENGAGE r = r + 0.5\n",
                                             "TEXT t\n",
                                             "FORCE t = \"caf\xC3\xA9 \xF0\x9F\x98\x80\"\n",
                                             "FIRELN t\n",
                                             "FIRE n\r\n",
                                             "CHECK (n > 1) FIRELN \"big\"\n",
                                             "CHECKFAIL FIRE \"small\"\n",
                                             "LOOP l (2 TIMES)\n",
                                             "ENDLOOP l\n",
                                             "TELEPORT end\n",
                                             "LABEL end\n",
                                             "# a comment\n",
                                             "STUN 10\r",
                                             "\n",
                                             "FIRELN \"#\"\n",
                                             "PRINT x\n",
                                             "NUKE\n",
                                             "\xF0\x9F\x98\x80",
                                             "n",
                                             " ",
                                             "=",
                                             "\r\n"};
    // The seed is fixed and the standard sets this generator's sequence, so a failure comes back
    // on the next run.
    std::mt19937 random(2027);
    // A remainder, since the results of the standard distributions may differ between libraries.
    // `count` must not be zero.
    const auto pick = [&](std::size_t count) { return random() % count; };
    for (int round = 0; round < 60; ++round) {
        std::string text;
        for (std::size_t line = pick(12) + 1; line > 0; --line) {
            text += pieces[pick(pieces.size())];
        }
        session edited;
        json edited_published = edited.open(text);
        json changes = json::array();
        for (std::size_t change = pick(8) + 1; change > 0; --change) {
            std::size_t begin = pick(text.size() + 1);
            // Takes out at most 20 bytes before rounding, and never past the end: in a text of 50
            // bytes with `begin` at 45, `end` falls on 45 to 50.
            std::size_t end = begin + pick(std::min<std::size_t>(text.size() - begin, 20) + 1);
            // `begin` moves back and `end` forward, so the range only grows: with both inside a
            // four-byte character at bytes 4 to 7, it becomes 4 to 8. The loops stop at the latest
            // at the text's ends, which are boundaries.
            while (!is_boundary(text, begin)) {
                --begin;
            }
            while (!is_boundary(text, end)) {
                ++end;
            }
            std::string inserted;
            for (std::size_t piece = pick(3); piece > 0; --piece) {
                inserted += pieces[pick(pieces.size())];
            }
            // The positions are worked out before the replacement below, because they count in the
            // text as the earlier changes left it.
            changes.push_back(
                {{"range", {{"start", position_of(text, begin)}, {"end", position_of(text, end)}}},
                 {"text", inserted}});
            text.replace(begin, end - begin, inserted);
            // Sometimes a notification of several changes, sometimes one each.
            if (pick(3) == 0 || change == 1) {
                // The last edit, `change` at 1, sends whatever has gathered, so these diagnostics
                // are of the final text.
                edited_published =
                    edited.handle({{"jsonrpc", "2.0"},
                                   {"method", "textDocument/didChange"},
                                   {"params",
                                    {{"textDocument", {{"uri", uri}, {"version", 1}}},
                                     {"contentChanges", changes}}}});
                changes = json::array();
            }
        }
        expect_answers_as_fresh(edited, edited_published, text);
        // A failed ASSERT leaves only the function it stands in, so the test has to stop by
        // itself.
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Lines a person types into a working script: values changed, lines put in and taken
// out, declarations, labels, loops, guards and NUKE added and removed, errors made and
// mended, CR LF line ends, characters outside the BMP. Most edits are followed without
// parsing the whole text again, and the answers stay those of a fresh server.
TEST(DifferentialEdits, LinesTypedIntoAWorkingScriptAnswerAsAFreshServer) {
    const std::vector<std::string> opening = {"SIMPLE n\n", "DECIMAL r\n", "TEXT t\n"};
    const std::vector<std::string> lines = {
        "FORCE n = 3\n",
        "FORCE n = 41\n",
        "ENGAGE n = n + 1\n",
        "ENGAGE r = r * 1.5\n",
        "FORCE t = \"caf\xC3\xA9 \xF0\x9F\x98\x80\"\n",
        "FIRE n\n",
        "FIRELN t\n",
        "FIRELN \"inserted\"\n",
        "STUN n\n",
        "CHECK (n > 3) FIRELN \"big\"\n",
        "CHECKFAIL FIRE \"small\"\n",
        "CHECK (t == \"x\") ENGAGE n = n - 1\n",
        "LOOP l (2 TIMES)\n",
        "ENDLOOP l\n",
        "TELEPORT end\n",
        "LABEL end\n",
        "SIMPLE m\n",
        "FIRE m\n",
        "NUKE\n",
        "# a comment\n",
        "\n",
        "FORCE n = 5\r\n",
        "PRINT n\n",
    };
    std::mt19937 random(2727);
    const auto pick = [&](std::size_t count) { return random() % count; };
    // Summed over all rounds, so that the bound at the end judges the whole and not one unlucky
    // round.
    std::uint64_t edits = 0;
    std::uint64_t whole_parses = 0;
    for (const line_end_reading line_ends :
         {line_end_reading::as_written, line_end_reading::crlf_as_lf}) {
        for (int round = 0; round < 25; ++round) {
            std::string text;
            for (const std::string& line : opening) {
                text += line;
            }
            for (std::size_t line = pick(10) + 2; line > 0; --line) {
                // Leaves out the last four entries, so the comment, the blank line, the CR LF line
                // and PRINT come in only through edits. A line appended to the list shifts which
                // ones these are.
                text += lines[pick(lines.size() - 4)];
            }
            text += "NUKE\n";
            session edited(line_ends);
            json edited_published = edited.open(text);
            json changes = json::array();
            for (int step = 0; step < 14; ++step) {
                // The line around a random byte, with its line end.
                const std::size_t at = pick(text.size() + 1);
                // With no line end before, rfind gives npos and adding 1 wraps to 0. At 0 itself,
                // `at - 1` would wrap and search the whole text. In "ab\ncd\n" with `at` 4,
                // `start` is 3 and `end` is 6.
                const std::size_t start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
                const std::size_t newline = text.find('\n', at);
                const std::size_t end = newline == std::string::npos ? text.size() : newline + 1;
                std::size_t begin = start;
                std::size_t until = end;
                std::string inserted = lines[pick(lines.size())];
                // The range begins as the whole line, and a case changes only what differs. At the
                // very end, after the last line end, that line is empty, so replacing it inserts.
                switch (pick(4)) {
                    case 0:  // a line put in
                        // An empty range at the line's start puts the new line in front of it.
                        until = start;
                        break;
                    case 1:  // a line taken out
                        inserted.clear();
                        break;
                    case 2: {  // a number changed
                        // The next digit may stand on a later line. One digit gives way to a
                        // number of one or two: 41 becomes 71 if its 4 is replaced by 7.
                        const std::size_t digit = text.find_first_of("0123456789", at);
                        if (digit == std::string::npos) {
                            // With no digit left, this puts in the line drawn above, as case 0
                            // does.
                            until = start;
                            break;
                        }
                        begin = digit;
                        until = digit + 1;
                        inserted = std::to_string(pick(100));
                        break;
                    }
                    default:  // a line in place of another
                        break;
                }
                changes.push_back(
                    {{"range",
                      {{"start", position_of(text, begin)}, {"end", position_of(text, until)}}},
                     {"text", inserted}});
                text.replace(begin, until - begin, inserted);
                // Two times in three the changes go out now; otherwise the next step adds to the
                // same notification.
                if (pick(3) != 0) {
                    edited_published = edited.change(changes);
                    changes = json::array();
                }
            }
            // The last step may leave changes unsent, and the server would then lag behind `text`.
            if (!changes.empty()) {
                edited_published = edited.change(changes);
            }
            // The fresh session must read line ends the same way, or CR LF lines could be answered
            // differently.
            expect_answers_as_fresh(edited, edited_published, text, line_ends);
            if (HasFatalFailure()) {
                return;
            }
            edits += edited.edits_followed().edits;
            // The first parse, on opening, is not the work of an edit and is taken off.
            whole_parses += edited.edits_followed().whole_parses - 1;
        }
    }
    // Equal answers would come even from parsing everything each time; this shows that edits are
    // followed. With 700 edits, 69 whole parses pass and 70 fail.
    EXPECT_LT(whole_parses * 10, edits) << whole_parses << " whole parses for " << edits;
}

}  // namespace
}  // namespace tarnix::lsp
