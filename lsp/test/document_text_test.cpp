#include "lsp/document_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lsp/server.h"
#include "protocol/json_rpc.h"

namespace tarnix::lsp {
namespace {

using nlohmann::json;

// A didOpen of `text`, spelt as it stands (any JSON string, quotes included).
std::string open_message(const std::string& text) {
    return R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
           R"({"uri":"file:///a.tnx","languageId":"tarnix","version":1,"text":)" +
           text + "}}}";
}

// The server's reading of a document's text must be the JSON library's, whatever the
// message; only its speed may differ.
TEST(DocumentText, TheServerReadsTheTextAsTheJsonLibraryDoes) {
    struct case_ {
        std::string message;
        bool found;  // the fast path finds the text's place
    };
    const std::string change =
        R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":)"
        R"({"uri":"file:///a.tnx","version":2},"contentChanges":)";
    // The decoder takes plain bytes and line ends a word at a time: many of both, then
    // each other kind of byte, and each fault, after them.
    std::string many_lines;
    for (int line = 0; line < 30; ++line) {
        many_lines += R"(FIRELN \"x\"\nab\n)";
    }
    const std::vector<case_> cases = {
        {open_message(R"("FIRELN \"hi\"\nNUKE\n")"), true},
        {open_message('"' + many_lines + "caf\xC3\xA9\\n\\u20AC\\\\n\\r\\n\\t end\\n\""), true},
        {open_message('"' + many_lines + "\tafter\""), true},
        {open_message('"' + many_lines + "\xFF\""), true},
        {open_message('"' + many_lines + "\\q\""), true},
        {open_message(R"("\\ \/ \b\f\r\t \u00e9\u20AC \ud83d\ude00 caf)"
                      "\xC3\xA9 \xF0\x9F\x98\x80"
                      R"( \\\" end\\")"),
         true},
        {open_message(R"("")"), true},
        {open_message(std::string(1, '"').append(10000, 'x').append("\\n\"")), true},
        // Not a valid JSON string: the whole message is a parse error.
        {open_message(R"("\ud800 alone")"), true},
        {open_message(R"("\udc00")"), true},
        {open_message(R"("\ud800\u0041")"), true},
        {open_message(R"("\x")"), true},
        {open_message(R"("\u12G4")"), true},
        {open_message(R"("\u12")"), true},
        {open_message("\"tab\there\""), true},
        {open_message("\"\xFF\""), true},
        {open_message("\"\xC3\""), true},
        {open_message("\"\xED\xA0\x80\""), true},
        // Not JSON around it.
        {open_message(R"("NUKE\n",)"), false},
        {open_message(R"("NUKE\n" "x")"), false},
        {open_message(R"("NUKE\n)"), false},
        {open_message(R"("NUKE\n"})"), false},
        {open_message(R"("NUKE\n")") + "x", false},
        // The text is not where the method reads it.
        {open_message("7"), false},
        {change + R"([{"text":"SIMPLE a\nNUKE\n"}]}})", true},
        {change + R"([{"text":"NUKE\n"},{"text":"FIRELN \"one\"\nNUKE\n"}]}})", true},
        {change + R"([{"text":"NUKE\n"},{"range":{}}]}})", false},
        {change + R"([{"text":"NUKE\n"},{"text":7}]}})", false},
        {R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
         R"({"uri":"file:///a.tnx","text":"NUKE\n","text":"FIRE \"x\"\nNUKE\n"}}})",
         true},
        {R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":)"
         R"({"uri":"file:///a.tnx","text":"NUKE\n"},"contentChanges":[]}})",
         true},
    };
    for (const case_& each : cases) {
        EXPECT_EQ(find_document_text(each.message).has_value(), each.found) << each.message;

        std::vector<json> sent;
        server under_test([&sent](const json& message) { sent.push_back(message); });
        under_test.handle_body(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
        under_test.handle_body(open_message(R"("NUKE\n")"));
        sent.clear();
        under_test.handle_body(each.message);

        const json library = json::parse(each.message, nullptr, false);
        if (library.is_discarded()) {
            ASSERT_EQ(sent.size(), 1u) << each.message;
            EXPECT_EQ(sent[0]["error"]["code"],
                      static_cast<int>(protocol::json_rpc::error_code::parse_error))
                << each.message;
            continue;
        }
        // What the library finds where the method reads the text; the server refuses
        // anything else and keeps the text it had.
        const json& params = library["params"];
        std::string expected = "NUKE\n";
        if (library["method"] == "textDocument/didOpen") {
            const json& text = params["textDocument"]["text"];
            expected = text.is_string() ? text.get<std::string>() : expected;
        } else if (!params["contentChanges"].empty()) {
            const json& last = params["contentChanges"].back();
            if (last.contains("text") && last["text"].is_string() && !last.contains("range")) {
                expected = last["text"].get<std::string>();
            }
        }
        const document* document = under_test.document_named("file:///a.tnx");
        ASSERT_NE(document, nullptr) << each.message;
        EXPECT_EQ(document->text(), expected) << each.message;
    }
}

std::string change_of(const std::string& uri, const std::string& text) {
    return R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
           uri + R"(","version":2},"contentChanges":[{"text":")" + text + R"("}]}})";
}

TEST(DocumentText, AChangeOrCloseNamesItsDocumentNearTheMessagesEnds) {
    const std::string uri = "file:///a.tnx";
    const std::string long_text(10000, 'x');
    struct case_ {
        std::string body;
        std::optional<std::string> document;
    };
    const case_ cases[] = {
        {change_of(uri, "NUKE\\n"), uri},
        {change_of(uri, long_text), uri},
        {change_of("file:///a.tnx.bak", "NUKE\\n"), "file:///a.tnx.bak"},
        {R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":")" +
             uri + R"("}}})",
         uri},
        // The document named after the text, as a client may order the members.
        {R"({"params":{"contentChanges":[{"text":")" + long_text +
             R"("}],"textDocument":{"uri" : "file:///a.tnx"}},"method":"textDocument/didChange"})",
         uri},
        // A key spelt inside the text is no key.
        {R"({"method":"textDocument/didChange","params":{"contentChanges":[{"text":"\"uri\":\"x\""}],)"
         R"("textDocument":{"uri":"file:///a.tnx"}}})",
         uri},
        {R"({"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{"textDocument":{"uri":")" +
             uri + R"("},"position":{"line":0,"character":0}}})",
         std::nullopt},
        // Slashes escaped, as Neovim writes them; another escape is missed.
        {change_of("file:\\/\\/\\/a.tnx", "NUKE\\n"), uri},
        {change_of("file:///\\u0061.tnx", "NUKE\\n"), std::nullopt},
        // A quick look: a document named only in the middle of a long message is missed,
        // which costs a check, never a wrong one.
        {R"({"method":"textDocument/didChange","params":{"contentChanges":[{"text":")" + long_text +
             R"("}],"textDocument":{"uri":"file:///a.tnx"},"padding":")" + long_text + R"("}})",
         std::nullopt},
    };
    for (const case_& each : cases) {
        EXPECT_EQ(document_changed_by(each.body), each.document) << each.body.substr(0, 200);
    }
}

}  // namespace
}  // namespace tarnix::lsp
