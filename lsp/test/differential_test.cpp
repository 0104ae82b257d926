// Random sequences of ranged edits, in the protocol's positions, against a fresh server
// given the final text: every answer must be the same. The edits' positions are worked
// out here by a plain walk over the text, apart from the server's own line model.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "lsp/server.h"

namespace tarnix::lsp {
namespace {

using nlohmann::json;

const std::string uri = "file:///work/edited.tnx";

class session {
  public:
    session() { handle({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", {}}}); }
    json handle(const json& message) {
        sent.clear();
        under_test.handle_body(message.dump());
        return sent.empty() ? json() : sent.back();
    }
    json ask(const std::string& method, json params) {
        params["textDocument"] = {{"uri", uri}};
        return handle(
            {{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}})["result"];
    }
    json open(const std::string& text) {
        return handle(
            {{"jsonrpc", "2.0"},
             {"method", "textDocument/didOpen"},
             {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", text}}}}}});
    }

  private:
    std::vector<json> sent;
    server under_test{[this](const json& message) { sent.push_back(message); }, nullptr,
                      line_end_reading::as_written};
};

// The protocol position of byte `offset`: lines end at CR LF, LF or a lone CR; a
// character of four UTF-8 bytes is two UTF-16 units.
json position_of(const std::string& text, std::size_t offset) {
    int line = 0;
    int character = 0;
    for (std::size_t at = 0; at < offset;) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            at += 2;
            ++line;
            character = 0;
        } else if (byte == '\r' || byte == '\n') {
            ++at;
            ++line;
            character = 0;
        } else {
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
    if (offset == 0 || offset == text.size()) {
        return true;
    }
    const auto byte = static_cast<unsigned char>(text[offset]);
    return (byte & 0xC0) != 0x80 && !(text[offset - 1] == '\r' && byte == '\n');
}

TEST(DifferentialEdits, AnEditedDocumentAnswersAsAFreshOneWithItsText) {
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
    std::mt19937 random(2027);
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
            std::size_t end = begin + pick(std::min<std::size_t>(text.size() - begin, 20) + 1);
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
            changes.push_back(
                {{"range", {{"start", position_of(text, begin)}, {"end", position_of(text, end)}}},
                 {"text", inserted}});
            text.replace(begin, end - begin, inserted);
            // Sometimes a notification of several changes, sometimes one each.
            if (pick(3) == 0 || change == 1) {
                edited_published =
                    edited.handle({{"jsonrpc", "2.0"},
                                   {"method", "textDocument/didChange"},
                                   {"params",
                                    {{"textDocument", {{"uri", uri}, {"version", 1}}},
                                     {"contentChanges", changes}}}});
                changes = json::array();
            }
        }
        session fresh;
        const json published = fresh.open(text);
        ASSERT_EQ(edited.ask("textDocument/documentSymbol", json::object()),
                  fresh.ask("textDocument/documentSymbol", json::object()))
            << text;
        const json everything = {{"range",
                                  {{"start", {{"line", 0}, {"character", 0}}},
                                   {"end", {{"line", 999}, {"character", 0}}}}}};
        for (const char* method : {"textDocument/inlayHint", "textDocument/semanticTokens/full",
                                   "textDocument/foldingRange", "textDocument/codeAction"}) {
            ASSERT_EQ(edited.ask(method, everything), fresh.ask(method, everything))
                << method << " of " << text;
        }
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
        EXPECT_EQ(edited_published["params"]["diagnostics"], published["params"]["diagnostics"])
            << text;
    }
}

}  // namespace
}  // namespace tarnix::lsp
