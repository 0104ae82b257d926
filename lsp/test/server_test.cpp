#include "server.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnix::lsp {
namespace {

using nlohmann::json;

const std::string uri = "file:///work/script.tnx";

// A server whose messages are kept, with the client's side of a session.
class ServerTest : public testing::Test {
  protected:
    std::vector<json> sent;
    server under_test{[this](const json& message) { sent.push_back(message); }};

    json request(int id, const std::string& method, json params = json::object()) {
        sent.clear();
        under_test.handle_body(
            json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump());
        EXPECT_EQ(sent.size(), 1u) << method;
        return sent.empty() ? json() : sent.back();
    }
    void notify(const std::string& method, json params = json::object()) {
        sent.clear();
        under_test.handle_body(
            json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump());
    }
    void initialize() {
        request(1, "initialize");
        notify("initialized");
    }
    void open(const std::string& text, const std::string& document = uri) {
        notify("textDocument/didOpen",
               {{"textDocument",
                 {{"uri", document}, {"languageId", "tarnix"}, {"version", 1}, {"text", text}}}});
    }
    json at(int line, int character) {
        return {{"textDocument", {{"uri", uri}}},
                {"position", {{"line", line}, {"character", character}}}};
    }
    // The diagnostics of the last publication.
    json published() const {
        for (auto each = sent.rbegin(); each != sent.rend(); ++each) {
            if ((*each)["method"] == "textDocument/publishDiagnostics") {
                return (*each)["params"];
            }
        }
        return nullptr;
    }
};

TEST_F(ServerTest, LifecycleAndExitStatus) {
    EXPECT_EQ(request(1, "textDocument/hover", at(0, 0))["error"]["code"], server_not_initialized);
    const json initialized = request(2, "initialize");
    EXPECT_EQ(initialized["id"], 2);
    const json& capabilities = initialized["result"]["capabilities"];
    EXPECT_EQ(capabilities["textDocumentSync"]["change"], 1);
    for (const char* provider :
         {"hoverProvider", "definitionProvider", "documentSymbolProvider", "completionProvider"}) {
        EXPECT_TRUE(capabilities.contains(provider)) << provider;
    }
    EXPECT_EQ(under_test.exit_status(), 1);
    const json shutdown = request(3, "shutdown");
    EXPECT_TRUE(shutdown.contains("result") && shutdown["result"].is_null());
    EXPECT_EQ(request(4, "textDocument/hover", at(0, 0))["error"]["code"], invalid_request);
    EXPECT_FALSE(under_test.exit_requested());
    notify("exit");
    EXPECT_TRUE(under_test.exit_requested());
    EXPECT_EQ(under_test.exit_status(), 0);
}

TEST_F(ServerTest, ExitWithoutShutdownFails) {
    initialize();
    notify("exit");
    EXPECT_TRUE(under_test.exit_requested());
    EXPECT_EQ(under_test.exit_status(), 1);
}

TEST_F(ServerTest, MalformedMessagesGetAnErrorAndTheServerGoesOn) {
    initialize();
    struct case_ {
        const char* body;
        int code;
        json id;
    };
    const case_ cases[] = {
        {"{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":", parse_error, nullptr},
        {"not json at all", parse_error, nullptr},
        {"", parse_error, nullptr},
        {"[1,2]", invalid_request, nullptr},
        {"{\"jsonrpc\":\"2.0\",\"id\":4}", invalid_request, nullptr},
        {"{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":42}", invalid_request, 5},
        {"{\"jsonrpc\":\"2.0\",\"id\":[1],\"method\":\"shutdown\"}", invalid_request, nullptr},
        {"{\"jsonrpc\":\"2.0\",\"id\":6,\"method\":\"no/such/method\"}", method_not_found, 6},
        {"{\"jsonrpc\":\"2.0\",\"id\":\"s\",\"method\":\"textDocument/hover\",\"params\":{}}",
         invalid_params, "s"},
        {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"textDocument/hover\",\"params\":"
         "{\"textDocument\":{\"uri\":\"file:///never-opened\"},\"position\":{\"line\":0,"
         "\"character\":0}}}",
         invalid_params, 7},
        {"{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"textDocument/hover\",\"params\":"
         "{\"textDocument\":{\"uri\":1},\"position\":\"here\"}}",
         invalid_params, 8},
    };
    for (const case_& each : cases) {
        sent.clear();
        under_test.handle_body(each.body);
        ASSERT_EQ(sent.size(), 1u) << each.body;
        EXPECT_EQ(sent[0]["error"]["code"], each.code) << each.body;
        EXPECT_EQ(sent[0]["id"], each.id) << each.body;
        EXPECT_EQ(sent[0]["jsonrpc"], "2.0");
    }
    sent.clear();
    under_test.handle_bad_header("no Content-Length header");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["error"]["code"], parse_error);

    // Unknown notifications and responses to requests the server never sent need no answer.
    notify("$/cancelRequest", {{"id", 1}});
    notify("workspace/didChangeConfiguration", {{"settings", nullptr}});
    under_test.handle_body("{\"jsonrpc\":\"2.0\",\"id\":9,\"result\":null}");
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(request(10, "shutdown").contains("result"));
}

TEST_F(ServerTest, NotificationsForUnknownDocumentsOrWithBadParamsAreLoggedNotFatal) {
    initialize();
    notify("textDocument/didChange",
           {{"textDocument", {{"uri", "file:///never-opened"}, {"version", 2}}},
            {"contentChanges", {{{"text", "NUKE\n"}}}}});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "window/logMessage");
    EXPECT_EQ(under_test.analysis_of("file:///never-opened"), nullptr);
    notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}}}});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "window/logMessage");
    notify("textDocument/didClose", {{"textDocument", {{"uri", "file:///never-opened"}}}});
    EXPECT_TRUE(sent.empty());
    open("NUKE\n");
    EXPECT_EQ(published()["diagnostics"], json::array());
}

TEST_F(ServerTest, DiagnosticsFollowEveryChange) {
    initialize();
    open("# greeting\n\nSIMPLE x\nCHECK (x < 1) FIRELN x\nPRINT x\nNUKE\n");
    json diagnostics = published();
    EXPECT_EQ(diagnostics["uri"], uri);
    EXPECT_EQ(diagnostics["version"], 1);
    ASSERT_EQ(diagnostics["diagnostics"].size(), 1u);
    const json& error = diagnostics["diagnostics"][0];
    EXPECT_EQ(error["message"], "Illegal Command PRINT on line 4");
    EXPECT_EQ(error["severity"], 1);
    EXPECT_EQ(error["range"]["start"], json({{"line", 4}, {"character", 0}}));
    EXPECT_EQ(error["range"]["end"], json({{"line", 4}, {"character", 7}}));

    // A ranged edit: PRINT becomes FIRELN, so the script is clean.
    notify("textDocument/didChange", json::parse(R"({
        "textDocument": {"uri": "file:///work/script.tnx", "version": 2},
        "contentChanges": [{"range": {"start": {"line": 4, "character": 0},
                                      "end": {"line": 4, "character": 5}},
                            "text": "FIRELN"}]})"));
    EXPECT_EQ(under_test.analysis_of(uri)->text(),
              "# greeting\n\nSIMPLE x\nCHECK (x < 1) FIRELN x\nFIRELN x\nNUKE\n");
    EXPECT_EQ(published()["version"], 2);
    EXPECT_EQ(published()["diagnostics"], json::array());

    // A whole new text without a NUKE: the error is at the end of the file.
    notify("textDocument/didChange", json::parse(R"({
        "textDocument": {"uri": "file:///work/script.tnx", "version": 3},
        "contentChanges": [{"text": "FIRELN \"\u00e9t\u00e9\"\n"}]})"));
    const json missing = published()["diagnostics"][0];
    EXPECT_EQ(missing["message"], "Error: unexpected end of script.  No NUKE statement.");
    EXPECT_EQ(missing["range"]["start"], json({{"line", 0}, {"character", 12}}));  // 14 bytes

    notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    EXPECT_EQ(published()["diagnostics"], json::array());
    EXPECT_EQ(under_test.analysis_of(uri), nullptr);
}

// Lines of the script the editor queries below are asked about.
const char* const queried_script =
    "# counting\n"                      // 0
    "SIMPLE count\n"                    // 1
    "FORCE count = 2\n"                 // 2
    "TEXT caf\xC3\xA9\n"                // 3: a name with a two-byte character
    "CHECK (count > 1) FIRELN count\n"  // 4
    "STUN 2500\n"                       // 5
    "TELEPORT done\n"                   // 6
    "FIRELN \"skipped\"\n"              // 7
    "LOOP twice (2 TIMES)\n"            // 8
    "ENGAGE count = count+1\n"          // 9
    "ENDLOOP twice\n"                   // 10
    "LABEL done\n"                      // 11
    "FIRE caf\xC3\xA9\n"                // 12
    "NUKE\n";                           // 13

TEST_F(ServerTest, HoverShowsWhatEachLineFixed) {
    initialize();
    open(queried_script);
    struct case_ {
        int line;
        int character;
        const char* contains;
    };
    const case_ cases[] = {
        {2, 8, "SIMPLE count = 2 after this line"},
        {1, 9, "SIMPLE count = 0 after this line"},
        {9, 16, "SIMPLE count = 3 after this line"},  // inside count+1
        {4, 1, "The condition held"},
        {4, 19, "FIRELN text - prints"},
        {4, 19, "Prints the line: 2"},
        {5, 0, "Pauses for 3 s of processor time"},
        {6, 0, "Jumps to the LABEL on line 12"},
        {8, 0, "Sets the loop count to 2"},
        {10, 0, "Closes the LOOP on line 9"},
        {12, 1, "Prints: "},
        {12, 6, "TEXT caf\xC3\xA9 = \"\" after this line"},
        {13, 2, "NUKE - ends the run."},
    };
    for (const case_& each : cases) {
        const json result = request(20, "textDocument/hover", at(each.line, each.character));
        const std::string text = result["result"]["contents"]["value"].get<std::string>();
        EXPECT_NE(text.find(each.contains), std::string::npos)
            << each.line << ":" << each.character << " shows " << text;
    }
    // The range of a name counts UTF-16 units, not bytes.
    const json name = request(21, "textDocument/hover", at(12, 6))["result"]["range"];
    EXPECT_EQ(name["start"]["character"], 5);
    EXPECT_EQ(name["end"]["character"], 9);
    EXPECT_TRUE(request(22, "textDocument/hover", at(0, 3))["result"].is_null());
    EXPECT_TRUE(request(23, "textDocument/hover", at(99, 0))["result"].is_null());
}

TEST_F(ServerTest, DefinitionGoesToLabelsLoopsAndDeclarations) {
    initialize();
    open(queried_script);
    struct case_ {
        int line;
        int character;
        int target_line;  // -1: none
        int target_character;
    };
    const case_ cases[] = {
        {6, 10, 11, 6}, {10, 9, 8, 5}, {9, 8, 1, 7},  {4, 26, 1, 7},
        {12, 6, 3, 5},  {7, 9, -1, 0}, {0, 0, -1, 0},
    };
    for (const case_& each : cases) {
        const json result =
            request(30, "textDocument/definition", at(each.line, each.character))["result"];
        if (each.target_line < 0) {
            EXPECT_TRUE(result.is_null()) << each.line << ":" << each.character;
            continue;
        }
        EXPECT_EQ(result["uri"], uri);
        EXPECT_EQ(result["range"]["start"],
                  json({{"line", each.target_line}, {"character", each.target_character}}))
            << each.line << ":" << each.character;
    }
}

TEST_F(ServerTest, SymbolsListLabelsLoopsAndVariables) {
    initialize();
    open(queried_script);
    const json symbols =
        request(40, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}})["result"];
    std::vector<std::string> names;
    for (const json& each : symbols) {
        names.push_back(each["name"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"count", "caf\xC3\xA9", "twice", "done"}));
    const json& loop = symbols[2];
    EXPECT_EQ(loop["range"]["start"]["line"], 8);
    EXPECT_EQ(loop["range"]["end"]["line"], 10);
}

TEST_F(ServerTest, CompletionOffersWhatFitsTheCursor) {
    initialize();
    const std::string script = std::string(queried_script) +
                               "TELEPORT \nLABEL later\nFIRELN \nCHECK (count > 1) \nENDLOOP \n";
    open(script);
    const auto labels_at = [this](int line, int character) {
        std::vector<std::string> labels;
        const json items = request(50, "textDocument/completion", at(line, character))["result"];
        for (const json& item : items) {
            labels.push_back(item["label"]);
        }
        std::sort(labels.begin(), labels.end());
        return labels;
    };
    EXPECT_EQ(labels_at(14, 9), std::vector<std::string>{"later"});  // forward only
    EXPECT_EQ(labels_at(18, 8), std::vector<std::string>{"twice"});
    EXPECT_EQ(labels_at(16, 7), (std::vector<std::string>{"caf\xC3\xA9", "count"}));
    EXPECT_EQ(labels_at(17, 18),
              (std::vector<std::string>{"ENGAGE", "FIRE", "FIRELN", "NUKE", "STUN", "TELEPORT"}));
    EXPECT_EQ(labels_at(0, 0).size(), 15u);
}

}  // namespace
}  // namespace tarnix::lsp
