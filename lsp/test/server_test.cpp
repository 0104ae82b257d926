/*
 * Drives the language server inside the test process: JSON-RPC bodies go in through handle_body,
 * and the messages it sends come back through a callback that stores them in a vector. The
 * fixtures' sending helpers empty that vector first, so afterwards it holds what the latest
 * message caused. A session has an order: initialize, then didOpen with a script, then queries
 * about it by zero-based line and UTF-16 character. One fixture adds a second callback that puts
 * checks off until a request needs them or work_while_idle is called. One test runs generated
 * scripts for real and compares the server's run counts with the printed output.
 */
#include "lsp/server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>
#include <vector>

#include "protocol/json_rpc.h"
#include "sanitizers.h"
#include "script_generator.h"
#include "tarnix/driver.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace tarnix::lsp {
namespace {

using nlohmann::json;

// The error codes as the messages carry them.
constexpr int code_of(protocol::json_rpc::error_code code) {
    return static_cast<int>(code);
}
constexpr int parse_error = code_of(protocol::json_rpc::error_code::parse_error);
constexpr int invalid_request = code_of(protocol::json_rpc::error_code::invalid_request);
constexpr int method_not_found = code_of(protocol::json_rpc::error_code::method_not_found);
constexpr int invalid_params = code_of(protocol::json_rpc::error_code::invalid_params);
constexpr int server_not_initialized =
    code_of(protocol::json_rpc::error_code::server_not_initialized);

// The fixtures use this address for their one document, and raw JSON strings in several tests
// spell it out again. Change them together, or those messages name a document that is not open.
const std::string uri = "file:///work/script.tnx";

// A server whose messages are kept, with the client's side of a session.
class ServerTest : public testing::Test {
  protected:
    // Stands before the server because members are destroyed in reverse order: the server's
    // callback writes here, so the vector must outlive it. The nullptr passed to the server takes
    // the place of the callback that reports a waiting newer change. Without one a text is checked
    // within the call that brings it, so a test can read the diagnostics right after open().
    std::vector<json> sent;
    // Scripts read as tarnix reads a file on POSIX, a CR before a LF kept, on every
    // platform: the tests of CR LF expect it.
    server under_test{[this](const json& message) { sent.push_back(message); }, nullptr,
                      line_end_reading::as_written};

    // Expects exactly one message back, so it does not suit a request that also makes the server
    // log or publish. With no message it returns a null json after recording the failure. The
    // result is a non-const value, on which operator[] creates a missing member as null:
    // request(...)["error"]["code"] on a successful answer compares unequal instead of breaking
    // the test run.
    json request(int id, const std::string& method, json params = json::object()) {
        sent.clear();
        under_test.handle_body(
            json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump());
        EXPECT_EQ(sent.size(), 1u) << method;
        return sent.empty() ? json() : sent.back();
    }
    // Puts no condition on the number of messages, as a notification may cause none, a log message
    // or a publication. The caller looks at `sent` for that.
    void notify(const std::string& method, json params = json::object()) {
        sent.clear();
        under_test.handle_body(
            json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump());
    }
    // The options must be ones the server accepts silently: a log message about a bad option would
    // be a second message, and request() allows one. The test of bad options therefore sends its
    // initialize by hand.
    void initialize(json options = json::object()) {
        request(1, "initialize", {{"initializationOptions", std::move(options)}});
        notify("initialized");
    }
    // The version is 1 on each call, also when a test opens the same document again to replace its
    // text. Tests of versions send their own didChange.
    void open(const std::string& text, const std::string& document = uri) {
        notify("textDocument/didOpen",
               {{"textDocument",
                 {{"uri", document}, {"languageId", "tarnix"}, {"version", 1}, {"text", text}}}});
    }
    // Builds the whole params, document included. For example at(12, 6) on a line "FIRE café"
    // points at the "a" of the name, as "FIRE " takes characters 0 to 4.
    json at(int line, int character) {
        return {{"textDocument", {{"uri", uri}}},
                {"position", {{"line", line}, {"character", character}}}};
    }
    // The diagnostics of the last publication.
    json published() const {
        // Goes from the newest message back, so of several publications the last one counts; null
        // means there was none. Use it after a notification: the messages are const here, and
        // operator[] on a const json requires the key "method" to exist, which a response does not
        // have.
        for (auto each = sent.rbegin(); each != sent.rend(); ++each) {
            if ((*each)["method"] == "textDocument/publishDiagnostics") {
                return (*each)["params"];
            }
        }
        return nullptr;
    }
};

TEST_F(ServerTest, LifecycleAndExitStatus) {
    // Before initialize a request is refused but still answered, and the refusal does not spoil
    // the session: the initialize on the next line succeeds.
    EXPECT_EQ(request(1, "textDocument/hover", at(0, 0))["error"]["code"], server_not_initialized);
    const json initialized = request(2, "initialize");
    EXPECT_EQ(initialized["id"], 2);
    const json& capabilities = initialized["result"]["capabilities"];
    EXPECT_EQ(capabilities["textDocumentSync"]["change"], 2);  // ranged changes
    for (const char* provider :
         {"hoverProvider", "definitionProvider", "documentSymbolProvider", "completionProvider"}) {
        // Checks that the provider is announced, not its value, since the protocol allows either a
        // boolean or an object of options there.
        EXPECT_TRUE(capabilities.contains(provider)) << provider;
    }
    // Until a shutdown request has been handled the status stays 1, which is what a client sees if
    // the session breaks off here.
    EXPECT_EQ(under_test.exit_status(), 1);
    const json shutdown = request(3, "shutdown");
    // A successful shutdown carries "result": null, which differs from having no result. The
    // contains() must come first, because operator[] on a const json may not be used with a
    // missing key.
    EXPECT_TRUE(shutdown.contains("result") && shutdown["result"].is_null());
    EXPECT_EQ(request(4, "textDocument/hover", at(0, 0))["error"]["code"], invalid_request);
    // Shutdown ends the answering of requests but not the process loop; finished() turns true with
    // the exit notification.
    EXPECT_FALSE(under_test.finished());
    notify("exit");
    EXPECT_TRUE(under_test.finished());
    EXPECT_EQ(under_test.exit_status(), 0);
}

TEST_F(ServerTest, ExitWithoutShutdownFails) {
    initialize();
    notify("exit");
    EXPECT_TRUE(under_test.finished());
    // The exit is obeyed without a shutdown, but the protocol then asks for status 1 instead of 0.
    EXPECT_EQ(under_test.exit_status(), 1);
}

TEST_F(ServerTest, TheLifecycleIsKeptInOrder) {
    initialize();
    EXPECT_EQ(request(2, "initialize")["error"]["code"], invalid_request);
    // An exit that carries an id is a request, not the notification the protocol defines. It is
    // refused with an error and must not end the session, neither here nor after the shutdown
    // below.
    EXPECT_EQ(request(3, "exit")["error"]["code"], invalid_request);
    EXPECT_FALSE(under_test.finished());
    EXPECT_TRUE(request(4, "shutdown").contains("result"));
    EXPECT_EQ(request(5, "initialize")["error"]["code"], invalid_request);
    EXPECT_EQ(request(6, "exit")["error"]["code"], invalid_request);
    EXPECT_FALSE(under_test.finished());
    notify("exit");
    EXPECT_TRUE(under_test.finished());
    EXPECT_EQ(under_test.exit_status(), 0);
}

TEST_F(ServerTest, MalformedMessagesGetAnErrorAndTheServerGoesOn) {
    initialize();
    // The document has to be open for the codeAction and inlayHint cases at the end of the table,
    // so that their ranges are what gets refused and not an unknown document.
    open("NUKE\n");
    struct case_ {
        const char* body;
        int code;
        // The id expected in the answer. It is the request's own where the message counts as a
        // request, as with 5, whose method is a number. It is null when the body cannot be parsed,
        // when the id is an array, and also for the object with id 4, which has no method at all.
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
        // Ranges, on an open document.
        {"{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"textDocument/codeAction\",\"params\":"
         "{\"textDocument\":{\"uri\":\"file:///work/script.tnx\"},\"range\":\"x\"}}",
         invalid_params, 9},
        {"{\"jsonrpc\":\"2.0\",\"id\":10,\"method\":\"textDocument/inlayHint\",\"params\":"
         "{\"textDocument\":{\"uri\":\"file:///work/script.tnx\"},\"range\":{\"start\":"
         "{\"line\":-1,\"character\":0},\"end\":{\"line\":0,\"character\":0}}}}",
         invalid_params, 10},
        {"{\"jsonrpc\":\"2.0\",\"id\":11,\"method\":\"textDocument/inlayHint\",\"params\":"
         "{\"textDocument\":{\"uri\":\"file:///work/script.tnx\"},\"range\":{\"start\":"
         "{\"line\":0,\"character\":0.5},\"end\":{\"line\":0,\"character\":0}}}}",
         invalid_params, 11},
    };
    for (const case_& each : cases) {
        sent.clear();
        under_test.handle_body(each.body);
        // Stops the test if the count is wrong, since the next lines read sent[0].
        ASSERT_EQ(sent.size(), 1u) << each.body;
        EXPECT_EQ(sent[0]["error"]["code"], each.code) << each.body;
        EXPECT_EQ(sent[0]["id"], each.id) << each.body;
        EXPECT_EQ(sent[0]["jsonrpc"], "2.0");
    }
    sent.clear();
    // Stands for a message whose framing is broken, so there is no body to parse. It is answered
    // like unparsable JSON.
    under_test.handle_bad_header("no Content-Length header");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["error"]["code"], parse_error);

    // Unknown notifications and responses to requests the server never sent need no answer.
    notify("$/cancelRequest", {{"id", 1}});
    notify("workspace/didChangeConfiguration", {{"settings", nullptr}});
    under_test.handle_body("{\"jsonrpc\":\"2.0\",\"id\":9,\"result\":null}");
    EXPECT_TRUE(sent.empty());
    // After the broken input an ordinary request still gets its result, which shows that the
    // session was not ended by it.
    EXPECT_TRUE(request(10, "shutdown").contains("result"));
}

TEST_F(ServerTest, NotificationsForUnknownDocumentsOrWithBadParamsAreLoggedNotFatal) {
    initialize();
    // The three braces around the text make an array that holds one object. With one pair fewer,
    // json would build the object itself and the change would be refused for its shape, not for
    // its unknown document.
    notify("textDocument/didChange",
           {{"textDocument", {{"uri", "file:///never-opened"}, {"version", 2}}},
            {"contentChanges", {{{"text", "NUKE\n"}}}}});
    // A notification has no id to answer to, so the complaint goes out as a window/logMessage. A
    // didChange must not create the document it names, and a didClose of an unknown one passes
    // silently.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "window/logMessage");
    EXPECT_EQ(under_test.document_named("file:///never-opened"), nullptr);
    notify("textDocument/didClose", {{"textDocument", {{"uri", "file:///never-opened"}}}});
    EXPECT_TRUE(sent.empty());

    // A didOpen without a text opens nothing, so a change after it has nothing to edit.
    const json broken_params[] = {
        {{"textDocument", {{"uri", uri}}}},
        {{"textDocument", {{"uri", uri}, {"text", 7}}}},
        {{"textDocument", {{"uri", 7}, {"text", "NUKE\n"}}}},
        {{"textDocument", "file:///x"}},
        json::array(),
        nullptr,
    };
    // The rounds share one server, so a document opened by mistake in one would falsify the next;
    // hence the check for nullptr after the didOpen and again after the change. The change itself
    // is well formed, an insertion of "x" at 0:0, and has no effect because there is no document.
    for (const json& params : broken_params) {
        notify("textDocument/didOpen", params);
        ASSERT_EQ(sent.size(), 1u) << params;
        EXPECT_EQ(sent[0]["method"], "window/logMessage") << params;
        EXPECT_EQ(under_test.document_named(uri), nullptr) << params;
        notify("textDocument/didChange", json::parse(R"({
            "textDocument": {"uri": "file:///work/script.tnx", "version": 2},
            "contentChanges": [{"range": {"start": {"line": 0, "character": 0},
                                          "end": {"line": 0, "character": 0}},
                                "text": "x"}]})"));
        EXPECT_EQ(under_test.document_named(uri), nullptr) << params;
    }

    open("NUKE\n");
    const json broken_changes[] = {
        {{"textDocument", {{"uri", uri}}}},
        {{"textDocument", {{"uri", uri}}}, {"contentChanges", json::array()}},
        {{"textDocument", {{"uri", uri}}}, {"contentChanges", {{{"text", nullptr}}}}},
        {{"textDocument", {{"uri", uri}}}, {"contentChanges", "NUKE"}},
    };
    // A change is refused as a whole, with one message that is not a publication, and the text
    // stays as it was. The document must remain open throughout, because document_named() is
    // dereferenced without a test for nullptr.
    for (const json& params : broken_changes) {
        notify("textDocument/didChange", params);
        ASSERT_EQ(sent.size(), 1u) << params;
        EXPECT_NE(sent[0]["method"], "textDocument/publishDiagnostics") << params;
        EXPECT_EQ(under_test.document_named(uri)->text(), "NUKE\n") << params;
    }
}

TEST_F(ServerTest, ParamsNestedDeeplyAreHandledWithoutRecursion) {
    initialize();
    // The body is put together as text because json's dump() is itself recursive and would go
    // 200,000 calls deep before the server saw anything. An array is not valid params for a hover,
    // so the expected answer is an ordinary error.
    const std::size_t depth = 200'000;
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    sent.clear();
    under_test.handle_body(R"({"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":)" +
                           nested + "}");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["error"]["code"], invalid_params);
    under_test.handle_body(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":)" +
                           nested + "}");
    // The didOpen with the same params may be answered in whatever way; that the following
    // shutdown gets its result shows the server outlived it.
    EXPECT_EQ(request(4, "shutdown")["result"], nullptr);
}

TEST_F(ServerTest, PositionsAreWholeNumbersAndThoseBeyondTheTextAreAtItsEnd) {
    initialize();
    open("FIRELN \"a\"\nNUKE\n");
    struct case_ {
        // Held as json and not as int so that a case keeps its number type on the way through
        // dump(): unsigned 64-bit, negative, fractional, or no number at all.
        json line;
        json character;
        const char* hover;  // nullptr: no hover; "": invalid params
    };
    const case_ cases[] = {
        {std::uint64_t{1} << 32, 0, nullptr},  // not line 0
        {std::numeric_limits<std::uint64_t>::max(), 0, nullptr},
        {std::int64_t{1} << 40, 0, nullptr},
        {1, std::uint64_t{1} << 32, "NUKE - ends the run."},  // the line's end
        {-1, 0, ""},
        {0, -1, ""},
        {0.5, 0, ""},
        {1e300, 0, ""},
        {1, 2.0, ""},
        {"1", 0, ""},
        {nullptr, 0, ""},
    };
    for (const case_& each : cases) {
        const json params = {{"textDocument", {{"uri", uri}}},
                             {"position", {{"line", each.line}, {"character", each.character}}}};
        const json answer = request(20, "textDocument/hover", params);
        // The test for nullptr has to precede the one for an empty string, which reads the first
        // character.
        if (each.hover == nullptr) {
            EXPECT_TRUE(answer.contains("result") && answer["result"].is_null()) << params;
        } else if (*each.hover == '\0') {
            EXPECT_EQ(answer["error"]["code"], invalid_params) << params;
        } else {
            EXPECT_EQ(answer["result"]["contents"]["value"], each.hover) << params;
        }
    }
}

TEST_F(ServerTest, DiagnosticsFollowEveryChange) {
    initialize();
    // The faulty line is number 4, counted from 0 with the comment and the blank line included.
    // "PRINT x" has 7 characters, so its range ends at 7, before the line end.
    open("# greeting\n\nSIMPLE x\nCHECK (x < 1) FIRELN x\nPRINT x\nNUKE\n");
    json diagnostics = published();
    EXPECT_EQ(diagnostics["uri"], uri);
    EXPECT_EQ(diagnostics["version"], 1);
    // The error, and the note on the line number the command line reports.
    ASSERT_EQ(diagnostics["diagnostics"].size(), 2u);
    const json& error = diagnostics["diagnostics"][0];
    EXPECT_EQ(error["message"], "Illegal Command PRINT");
    EXPECT_EQ(diagnostics["diagnostics"][1]["code"], "language-line");
    EXPECT_EQ(error["severity"], 1);
    EXPECT_EQ(error["range"]["start"], json({{"line", 4}, {"character", 0}}));
    EXPECT_EQ(error["range"]["end"], json({{"line", 4}, {"character", 7}}));

    // A ranged edit mends the line, and the check of the new text finds nothing.
    notify("textDocument/didChange", json::parse(R"({
        "textDocument": {"uri": "file:///work/script.tnx", "version": 2},
        "contentChanges": [{"range": {"start": {"line": 4, "character": 0},
                                      "end": {"line": 4, "character": 5}},
                            "text": "FIRELN"}]})"));
    EXPECT_EQ(under_test.document_named(uri)->text(),
              "# greeting\n\nSIMPLE x\nCHECK (x < 1) FIRELN x\nFIRELN x\nNUKE\n");
    EXPECT_EQ(published()["version"], 2);
    // An empty list must be published, not left out: the client keeps showing the earlier
    // diagnostics until a new list replaces them.
    EXPECT_EQ(published()["diagnostics"], json::array());

    // Of several whole texts the last stands.
    notify("textDocument/didChange",
           {{"textDocument", {{"uri", uri}, {"version", 2}}},
            {"contentChanges", {{{"text", "PRINT\n"}}, {{"text", "SIMPLE x\nFIRELN x\nNUKE\n"}}}}});
    EXPECT_EQ(under_test.document_named(uri)->text(), "SIMPLE x\nFIRELN x\nNUKE\n");
    EXPECT_EQ(published()["version"], 2);
    EXPECT_EQ(published()["diagnostics"], json::array());

    // A whole new text without a NUKE: the error is at the end of the file.
    notify("textDocument/didChange", json::parse(R"({
        "textDocument": {"uri": "file:///work/script.tnx", "version": 3},
        "contentChanges": [{"text": "FIRELN \"\u00e9t\u00e9\"\n"}]})"));
    const json missing = published()["diagnostics"][0];
    EXPECT_EQ(missing["message"], "unexpected end of script.  No NUKE statement.");
    // FIRELN and a space take 7 characters, the two quotes 2 and the text 3, which makes 12, while
    // the two-byte letters bring the line to 14 bytes. The error sits at the end of the last line
    // that has text, not on the empty line after it.
    EXPECT_EQ(missing["range"]["start"], json({{"line", 0}, {"character", 12}}));  // 14 bytes

    notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    // Closing publishes an empty list as well, so the client drops what it showed for the
    // document, and the server forgets the text.
    EXPECT_EQ(published()["diagnostics"], json::array());
    EXPECT_EQ(under_test.document_named(uri), nullptr);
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
    // The script adds a DECIMAL and a guarded command that is skipped.
    open(std::string(queried_script) +
         "DECIMAL ratio\nFORCE ratio = 0.5\nCHECK (count < 0) FIRELN \"never\"\n");
    const std::string fireln =
        "FIRELN text - prints a quoted text or a variable's value and ends the line.";
    struct case_ {
        int line;
        int character;
        std::string text;  // the whole hover
    };
    const case_ cases[] = {
        {2, 8, "SIMPLE count = 2 after this line"},
        {2, 11, "SIMPLE count = 2 after this line"},  // just after the name
        {1, 9, "SIMPLE count = 0 after this line"},
        {9, 16, "SIMPLE count = 3 after this line"},  // inside count+1
        {4, 1,
         "CHECK (left op right) command - runs the command only when the condition holds.\n"
         "The condition held: the guarded command runs."},
        {4, 18, fireln + "\nPrints the line: 2"},  // the guarded command's first character
        {4, 19, fireln + "\nPrints the line: 2"},
        {5, 0,
         "STUN milliseconds - pauses for whole seconds of processor time, plus one.\n"
         "Pauses for 3 s of processor time."},
        {6, 0,
         "TELEPORT name - jumps forward to the LABEL of that name.\n"
         "Jumps to the LABEL on line 12."},
        {8, 0, "LOOP name (count TIMES) - starts a counted loop.\nSets the loop count to 2."},
        {10, 0,
         "ENDLOOP name - goes back to the start of the loop's body while the count lasts.\n"
         "Closes the LOOP on line 9."},
        {12, 1,
         "FIRE text - prints a quoted text or a variable's value, without ending the line.\n"
         "Prints: "},
        {12, 6, "TEXT caf\xC3\xA9 = \"\" after this line"},
        {13, 2, "NUKE - ends the run."},
        {14, 0,
         "DECIMAL name - declares a floating-point variable that starts at 0.\n"
         "ratio is now 0."},
        {15, 7, "DECIMAL ratio = 0.5 after this line"},
        {16, 18, fireln + "\nPrints the line: never\nSkipped: its guard does not let it run."},
    };
    for (const case_& each : cases) {
        const json result = request(20, "textDocument/hover", at(each.line, each.character));
        EXPECT_EQ(result["result"]["contents"]["value"], each.text)
            << each.line << ":" << each.character;
    }
    // The range of a name counts UTF-16 units, not bytes.
    const json name = request(21, "textDocument/hover", at(12, 6))["result"]["range"];
    EXPECT_EQ(name["start"]["character"], 5);
    // The name starts at 5, after "FIRE ", and has 4 units, so it ends at 9. Counted in bytes it
    // would end at 10.
    EXPECT_EQ(name["end"]["character"], 9);
    // A comment line and a line past the end of the text both give a null result, not an error.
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
    // The target is the name, not the command word before it: {6, 10} is inside "done" of the
    // TELEPORT and leads to 11:6, after "LABEL ". {10, 9} goes from the ENDLOOP to the name of its
    // LOOP at 8:5, and {9, 8} to the declaration at 1:7. Inside a quoted text or a comment there
    // is no target.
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
    // The names come in the order of the lines that introduce them, 1, 3, 8 and 11, whatever their
    // kind.
    EXPECT_EQ(names, (std::vector<std::string>{"count", "caf\xC3\xA9", "twice", "done"}));
    const json& loop = symbols[2];
    EXPECT_EQ(loop["range"]["start"]["line"], 8);
    EXPECT_EQ(loop["range"]["end"]["line"], 10);
}

// A symbol's selection lies inside its range, for loops open or closed at any depth.
TEST_F(ServerTest, LoopSymbolsSpanToTheirOwnEndloop) {
    initialize();
    // Deep enough that matching each ENDLOOP by a search through the open loops, or by recursion,
    // would have to cope with 2000 levels. The closing lines run from the innermost loop outwards.
    const int depth = 2000;
    std::string script;
    for (int loop = 0; loop < depth; ++loop) {
        script.append("LOOP l").append(std::to_string(loop)).append(" (2 TIMES)\n");
    }
    for (int loop = depth - 1; loop > 0; --loop) {  // l0 stays open
        script.append("ENDLOOP l").append(std::to_string(loop)).append("\n");
    }
    open(script + "NUKE\n");
    const json symbols =
        request(41, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}})["result"];
    ASSERT_EQ(symbols.size(), static_cast<std::size_t>(depth));
    // Compares line first and character second. Equal positions pass, so a selection may begin or
    // end exactly where its range does.
    const auto before = [](const json& a, const json& b) {
        return std::make_pair(a["line"].get<int>(), a["character"].get<int>()) <=
               std::make_pair(b["line"].get<int>(), b["character"].get<int>());
    };
    for (int loop = 0; loop < depth; ++loop) {
        const json& symbol = symbols[static_cast<std::size_t>(loop)];
        EXPECT_EQ(symbol["name"].get<std::string>().substr(1), std::to_string(loop));
        const int end_line = loop == 0 ? 0 : 2 * depth - 1 - loop;
        EXPECT_EQ(symbol["range"]["end"]["line"], end_line) << loop;
        EXPECT_TRUE(before(symbol["range"]["start"], symbol["selectionRange"]["start"]) &&
                    before(symbol["selectionRange"]["end"], symbol["range"]["end"]))
            << symbol;
    }
}

TEST_F(ServerTest, CompletionOffersWhatFitsTheCursor) {
    initialize();
    const std::string script = std::string(queried_script) +
                               "TELEPORT \nLABEL later\nFIRELN \nCHECK (count > 1) \nENDLOOP \n";
    open(script);
    // Sorts the labels, so these tests fix which ones are offered but not in what order the server
    // lists them.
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
    // After a CHECK the list shrinks to the six commands offered behind a guard; declarations,
    // labels and loops are not among them.
    EXPECT_EQ(labels_at(17, 18),
              (std::vector<std::string>{"ENGAGE", "FIRE", "FIRELN", "NUKE", "STUN", "TELEPORT"}));
    EXPECT_EQ(labels_at(0, 0).size(), 18u);  // the commands and three snippets
}

TEST_F(ServerTest, CompletionNamesKindsAndSurvivesAnyRunOfGuards) {
    initialize();
    std::string guards;
    // Makes one line of 1,000,000 characters. Handling a guard by a nested call would need 100,000
    // calls here, so the code that finds the cursor's command has to go over them in a loop.
    for (int guard = 0; guard < 100'000; ++guard) {
        guards += "CHECKFAIL ";
    }
    open("DECIMAL ratio\nFIRE \n" + guards + "\nNUKE\n");
    const json variables = request(51, "textDocument/completion", at(1, 5))["result"];
    ASSERT_EQ(variables.size(), 1u);
    EXPECT_EQ(variables[0]["label"], "ratio");
    EXPECT_EQ(variables[0]["detail"], "DECIMAL");
    const json commands =
        request(52, "textDocument/completion", at(2, static_cast<int>(guards.size())))["result"];
    EXPECT_EQ(commands.size(), 6u);
}

TEST_F(ServerTest, AHugeHoverIsCutAtACharacterAndSaysSo) {
    initialize();
    const std::string printed = [] {
        std::string text;
        for (int character = 0; character < 5000; ++character) {
            text += "\xC3\xA9";
        }
        return text;
    }();
    open("TEXT t\nFORCE t = \"" + printed + "\"\nFIRE t\nNUKE\n");
    const std::string shown =
        request(60, "textDocument/hover", at(2, 0))["result"]["contents"]["value"];
    const std::string prefix =
        "FIRE text - prints a quoted text or a variable's value, without ending the line.\n"
        "Prints: ";
    // A hover is cut at 4096 bytes. The prefix takes 89 of them and leaves 4007; dividing and
    // multiplying by 2 gives 4006, which is 2003 whole two-byte letters and no half one. The note
    // about the cut comes on top of the limit and names the uncut size, 89 + 10000 = 10089 bytes.
    const std::size_t kept = (4096 - prefix.size()) / 2 * 2;
    EXPECT_EQ(shown, prefix + printed.substr(0, kept) + "\n[cut: the whole text is " +
                         std::to_string(prefix.size() + printed.size()) + " bytes]");
}
}  // namespace
}  // namespace tarnix::lsp

namespace tarnix::lsp {
namespace {

// (line, severity, code) of each published diagnostic, in order.
using summary = std::vector<std::tuple<int, int, std::string>>;
// Keeps the order of publication, so comparisons with it also fix that order. Lines count from 0,
// and the severities are the protocol's: 1 error, 2 warning, 3 information, 4 hint.
summary summarised(const json& diagnostics) {
    summary found;
    for (const json& each : diagnostics) {
        found.emplace_back(each["range"]["start"]["line"], each["severity"], each["code"]);
    }
    return found;
}

// Several tests below name lines of this script by number: those of findings, quick fixes, inlay
// hints, the disable option and ranges. A line added or removed here shifts their expectations.
const char* const trap_script =
    "SIMPLE x\n"                // 0: never read
    "FIRELN \"Item #1\"\n"      // 1: dropped
    "TELEPORT end\n"            // 2
    "FIRELN \"skipped\"\n"      // 3: never reached
    "LABEL end\n"               // 4
    "LOOP l (3 TIMES)\n"        // 5
    "FIRELN \"three times\"\n"  // 6
    "ENDLOOP l\n"               // 7
    "NUKE\n";                   // 8

TEST_F(ServerTest, FindingsArePublishedWithSeverityCodeAndTheLineANoteIsAbout) {
    initialize();
    open(trap_script);
    EXPECT_EQ(
        summarised(published()["diagnostics"]),
        (summary{{0, 4, "unused-variable"}, {1, 2, "dropped-command"}, {3, 2, "unreached-line"}}));

    open("SIMPLE count\nFIRE\"hi\"\nNUKE\n");
    const json diagnostics = published()["diagnostics"];
    // The error and the note that explains it stand on the same line, the error first. The note is
    // information, severity 3, and points back at the error through its relatedInformation, with
    // the same range.
    EXPECT_EQ(summarised(diagnostics),
              (summary{{1, 1, "parse-error"}, {1, 3, "glued-command-word"}}));
    const json& related = diagnostics[1]["relatedInformation"];
    ASSERT_EQ(related.size(), 1u);
    EXPECT_EQ(related[0]["location"]["uri"], uri);
    EXPECT_EQ(related[0]["location"]["range"], diagnostics[0]["range"]);
    EXPECT_EQ(related[0]["message"], "the error");
}

TEST_F(ServerTest, ThousandsOfFindingsArePublishedAsAThousandAndACount) {
    initialize();
    std::string script;
    for (int variable = 0; variable < 1500; ++variable) {
        script.append("SIMPLE v").append(std::to_string(variable)).append("\n");
    }
    open(script + "NUKE\n");
    const json diagnostics = published()["diagnostics"];
    // The first 1000 findings are published in line order and one entry more stands for the rest:
    // 1500 - 1000 = 500.
    ASSERT_EQ(diagnostics.size(), 1001u);
    EXPECT_EQ(diagnostics[999]["range"]["start"]["line"], 999);
    EXPECT_EQ(diagnostics[1000]["message"],
              "500 more findings are not shown; tarnix-check lists them all");
}

TEST_F(ServerTest, AQuickFixMendsWhatItsFindingReports) {
    initialize();
    // Asks with an empty range at the start of the line and an empty list of diagnostics, so the
    // server has to go by its own findings. The cursor need not be on the spot to be mended: the
    // tab in "CHECK (a < 2)\tNUKE" is at character 13 and its fix is still offered.
    const auto actions_on = [this](int line) {
        return request(70, "textDocument/codeAction",
                       {{"textDocument", {{"uri", uri}}},
                        {"range",
                         {{"start", {{"line", line}, {"character", 0}}},
                          {"end", {{"line", line}, {"character", 0}}}}},
                        {"context", {{"diagnostics", json::array()}}}})["result"];
    };
    struct case_ {
        std::string script;
        int line;
        std::vector<std::string> titles;
        // Not read for the cases without actions, as the loop moves on before comparing it.
        std::string mended;  // the script after the first action's edit
    };
    const case_ cases[] = {
        {"SIMPLE count\nFIRE\"hi\"\nNUKE\n",
         1,
         {"Insert a space after the command word"},
         "SIMPLE count\nFIRE \"hi\"\nNUKE\n"},
        {"FIRELN \"a\"\r\nNUKE\r\n",
         0,
         {"Strip the carriage returns of every line"},
         "FIRELN \"a\"\nNUKE\n"},
        {"SIMPLE a\nCHECK (a < 2)\tNUKE\n",
         1,
         {"Replace the tab by a space"},
         "SIMPLE a\nCHECK (a < 2) NUKE\n"},
        {trap_script, 1, {}, ""},  // a "#" in a text cannot be mended
        {trap_script, 5, {}, ""},
    };
    for (const case_& each : cases) {
        open(each.script);
        const json actions = actions_on(each.line);
        std::vector<std::string> titles;
        for (const json& action : actions) {
            titles.push_back(action["title"]);
            EXPECT_EQ(action["kind"], "quickfix");
            EXPECT_EQ(action["diagnostics"].size(), 1u);
        }
        EXPECT_EQ(titles, each.titles) << each.script;
        if (actions.empty()) {
            continue;
        }
        // Apply the first action's edits as an editor would, from the last one back.
        const json& edits = actions[0]["edit"]["changes"][uri];
        ASSERT_FALSE(edits.empty());
        const document& document = *under_test.document_named(uri);
        // The result of offset_of is dereferenced without a check, so an edit must lie inside the
        // text the server holds.
        const auto offset = [&document](const json& at) {
            return *document.offset_of({at["line"], at["character"]});
        };
        std::string mended(document.text());
        // The offsets refer to the server's unchanged text, while `mended` changes with each edit.
        // Going from the last edit to the first keeps them valid, since a replacement moves only
        // what comes after it.
        for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
            const std::uint32_t begin = offset((*edit)["range"]["start"]);
            mended.replace(begin, offset((*edit)["range"]["end"]) - begin,
                           (*edit)["newText"].get<std::string>());
        }
        EXPECT_EQ(mended, each.mended) << each.script;
    }
    // The whole-file fix removes each carriage return by an edit of its own, which in
    // the protocol's terms replaces a CR LF line end by a LF.
    open("FIRELN \"a\"\r\nNUKE\r\n");
    const json edits = actions_on(0)[0]["edit"]["changes"][uri];
    // One edit for each of the two line ends. The second goes from 1:4, just after NUKE, to 2:0,
    // so it covers the CR and the LF together and puts a LF back.
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[1]["range"]["start"], json({{"line", 1}, {"character", 4}}));
    EXPECT_EQ(edits[1]["range"]["end"], json({{"line", 2}, {"character", 0}}));
    EXPECT_EQ(edits[1]["newText"], "\n");
}

TEST_F(ServerTest, InlayHintsCountTheRunsOfLinesThatRunOftenOrNever) {
    // With the hints about values turned off, what is left are the run counts this test is about.
    initialize({{"inlayHints", {{"values", false}}}});
    const auto hints_for = [this](const std::string& script) {
        open(script);
        const json hints = request(80, "textDocument/inlayHint",
                                   {{"textDocument", {{"uri", uri}}},
                                    {"range",
                                     {{"start", {{"line", 0}, {"character", 0}}},
                                      {"end", {{"line", 999}, {"character", 0}}}}}})["result"];
        std::vector<std::pair<json, std::string>> found;
        for (const json& hint : hints) {
            found.emplace_back(hint["position"], hint["label"]);
        }
        return found;
    };
    using hints = std::vector<std::pair<json, std::string>>;
    // Hides the fixture's at() within this test. It builds a bare position, as a hint carries it,
    // and not the params of a request.
    const auto at = [](int line, int character) {
        return json{{"line", line}, {"character", character}};
    };
    // A hint stands at the end of its line: FIRELN "skipped" has 16 characters, so 3:16. Lines
    // that run exactly once, such as the LOOP line itself, get no hint.
    EXPECT_EQ(hints_for(trap_script), (hints{{at(3, 16), "never runs"},
                                             {at(6, 20), "runs 3 times"},
                                             {at(7, 9), "runs 3 times"}}));
    // A guarded command that its CHECK skips stands on a line that runs.
    EXPECT_EQ(hints_for("SIMPLE a\nCHECK (a > 2) FIRELN \"no\"\nNUKE\n"), hints{});
    // Past the step budget a count is a lower bound, and a line not reached yet may run.
    EXPECT_EQ(hints_for("LOOP l (2000000000 TIMES)\nENDLOOP l\nFIRELN \"after\"\nNUKE\n"),
              (hints{{at(1, 9), "runs at least 9999999 times"},
                     {at(2, 14), "not reached while counting"},
                     {at(3, 4), "not reached while counting"}}));
    // The run fails at a TELEPORT to no label; after a parse error nothing runs at all.
    EXPECT_EQ(hints_for("TELEPORT nowhere\nFIRELN \"x\"\nNUKE\n"),
              (hints{{at(1, 10), "never runs"}, {at(2, 4), "never runs"}}));
    // There is no hint even on the line before the faulty one, since the script does not start at
    // all.
    EXPECT_EQ(hints_for("FIRELN \"x\"\nPRINT x\nNUKE\n"), hints{});
    // A CHECK line's count is the CHECK's, not that of the command it guards.
    EXPECT_EQ(
        hints_for("SIMPLE a\nLOOP l (3 TIMES)\nCHECK (a > 2) FIRELN \"no\"\nENDLOOP l\nNUKE\n"),
        (hints{{at(2, 25), "runs 3 times"}, {at(3, 9), "runs 3 times"}}));
}

TEST(ServerOptions, AnInitializationOptionSilencesFindingsByName) {
    std::vector<json> sent;
    server under_test([&sent](const json& message) { sent.push_back(message); });
    // Sent directly and not through a fixture, because this initialize brings log messages besides
    // its answer.
    under_test.handle_body(json{
        {"jsonrpc", "2.0"},
        {"id", 1},
        {"method", "initialize"},
        {"params", {{"initializationOptions", {{"disable", {"unreached-line", "no-such", 3}}}}}}}
                               .dump());
    std::vector<std::string> logged;
    for (const json& message : sent) {
        // value() supplies an empty method for the answer to initialize, which has none, so the
        // loop can pass over it.
        if (message.value("method", "") == "window/logMessage") {
            logged.push_back(message["params"]["message"]);
        }
    }
    // The bad entries are logged one by one in their order and written as JSON, so the string has
    // quotes and the number 3 does not. They do not spoil the valid name beside them.
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "initializationOptions.disable: no warning is named \"no-such\"",
                          "initializationOptions.disable: no warning is named 3"}));
    sent.clear();
    under_test.handle_body(
        json{{"jsonrpc", "2.0"},
             {"method", "textDocument/didOpen"},
             {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", trap_script}}}}}}
            .dump());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(summarised(sent[0]["params"]["diagnostics"]),
              (summary{{0, 4, "unused-variable"}, {1, 2, "dropped-command"}}));
}

}  // namespace
}  // namespace tarnix::lsp

namespace tarnix::lsp {
namespace {

// A server that has `uri` open, whose checks are put off while `newer_waiting` says a
// newer change of it waits.
class ServerPutOff : public testing::Test {
  protected:
    // newer_waiting is still false here, so version 1 is checked on arrival and a test starts with
    // nothing put off. The messages of this set-up stay in `sent` until change() clears them.
    void SetUp() override {
        under_test.handle_body(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
        under_test.handle_body(
            json{{"jsonrpc", "2.0"},
                 {"method", "textDocument/didOpen"},
                 {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", "NUKE\n"}}}}}}
                .dump());
    }
    // Sends a whole new text, not a ranged edit, so the outcome does not depend on the text before
    // it.
    void change(int version, const std::string& text) {
        sent.clear();
        under_test.handle_body(json{{"jsonrpc", "2.0"},
                                    {"method", "textDocument/didChange"},
                                    {"params",
                                     {{"textDocument", {{"uri", uri}, {"version", version}}},
                                      {"contentChanges", {{{"text", text}}}}}}}
                                   .dump());
    }
    [[noreturn]] void check_put_off_text_out_of_memory();

    std::vector<json> sent;
    // Read by the server's second callback each time it asks, so a test can flip it in the middle
    // of a session. It answers for `uri` alone.
    bool newer_waiting = false;
    server under_test{[this](const json& message) { sent.push_back(message); },
                      [this](std::string_view changed) { return newer_waiting && changed == uri; }};
};

TEST_F(ServerPutOff, AChangeThatANewerOneReplacesIsCheckedOnlyWhenSomethingNeedsIt) {
    newer_waiting = true;
    change(2, "SIMPLE x\nFORCE x = 7\nNUKE\n");
    EXPECT_TRUE(sent.empty());
    // The new text is held but has no check yet, which is the state the rest of the test starts
    // from.
    EXPECT_FALSE(under_test.checked(uri));

    // A request about the document checks the text it has first.
    sent.clear();
    under_test.handle_body(
        R"({"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":)"
        R"({"uri":"file:///work/script.tnx"},"position":{"line":1,"character":6}}})");
    // The hover forces the check, so two messages arrive: first the diagnostics of version 2, then
    // the answer, whose value 7 comes from the new text.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["params"]["version"], 2);
    EXPECT_EQ(sent[1]["result"]["contents"]["value"], "SIMPLE x = 7 after this line");

    // With nothing left waiting, the loop has the put-off check done.
    change(3, "PRINT\nNUKE\n");
    EXPECT_TRUE(sent.empty());
    newer_waiting = false;
    // The first idle call does the put-off check and publishes version 3. The second, below, must
    // send nothing, as a check that has been done is not repeated.
    under_test.work_while_idle();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["params"]["version"], 3);
    EXPECT_EQ(sent[0]["params"]["diagnostics"][0]["code"], "parse-error");
    sent.clear();
    under_test.work_while_idle();
    EXPECT_TRUE(sent.empty());
}

#if !defined(_WIN32) && !defined(TARNIX_TEST_ADDRESS_SANITIZER)
// Limits the process's address space to what it holds now and `more` bytes.
bool limit_address_space(std::size_t more) {
    // The first number in statm is the size of the whole address space in pages. Where the file
    // cannot be read the function returns false and the limit stays as it was.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    if (!(statm >> pages)) {
        return false;
    }
    // With 50,000 pages of 4096 bytes in use and 32 MiB more allowed, the limit is 204,800,000 +
    // 33,554,432 = 238,354,432 bytes.
    const auto limit =
        static_cast<rlim_t>(pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + more);
    // The hard limit is lowered together with the soft one, and an unprivileged process cannot
    // raise it again. Call this in a process that is about to end, not in the one that runs the
    // other tests.
    const rlimit wanted{limit, limit};
    return setrlimit(RLIMIT_AS, &wanted) == 0;
}

// The put-off check of a large text runs out of memory; writes what the client was sent
// from then on, for the test to match, and exits.
void ServerPutOff::check_put_off_text_out_of_memory() {
    // 2,000,000 lines of 8 bytes make a text of about 16 MB.
    std::string large;
    for (int line = 0; line < 2'000'000; ++line) {
        large += "FIRE \"\"\n";
    }
    // The order matters: the text must arrive and be stored while memory is still free, with its
    // check put off, and the limit must be set before the check starts. Otherwise the change
    // itself could fail, or the check succeed.
    newer_waiting = true;
    change(2, large + "NUKE\n");
    newer_waiting = false;
    if (!limit_address_space(std::size_t{32} << 20)) {
        std::fputs("the address space cannot be limited\n", stderr);
        std::_Exit(1);
    }
    // Writes one line for each message, errors by their error object and others by method and
    // params, in the form that the pattern of the test below matches.
    const auto show_sent = [this] {
        for (const json& message : sent) {
            const std::string line =
                message.contains("error")
                    ? "error " + message["error"].dump()
                    : message["method"].get<std::string>() + " " + message["params"].dump();
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    };
    sent.clear();
    // The idle call must catch the failed allocation and log it. The hover after it asks about the
    // same unchecked text and gets an error instead of an answer.
    under_test.work_while_idle();
    under_test.handle_body(
        R"({"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":)"
        R"({"uri":"file:///work/script.tnx"},"position":{"line":0,"character":0}}})");
    show_sent();
    // change() empties `sent`, so the earlier messages have to be written out before it.
    change(3, "NUKE\n");  // the next text is checked again
    show_sent();
    // Leaves without running destructors or exit handlers, and with the status 0 that the test
    // expects.
    std::_Exit(0);
}
#endif

TEST_F(ServerPutOff, ACheckPutOffThatFailsIsLoggedAndItsDocumentAnswersWithAnError) {
#if defined(_WIN32) || defined(TARNIX_TEST_ADDRESS_SANITIZER)
    // Address Sanitizer reserves far more address space than the program uses, so a limit close to
    // the present size does not work with it.
    GTEST_SKIP() << "needs an address-space limit, which this build cannot run under";
#else
    // EXPECT_EXIT runs the call in a child process, so the lowered limit ends with the child. The
    // pattern covers the whole of stderr in order: the logged failure, the error with code -32603
    // for the hover, then the diagnostics of version 3, which show that the server recovered.
    EXPECT_EXIT(check_put_off_text_out_of_memory(), testing::ExitedWithCode(0),
                "^window/logMessage .*\"the check of file:///work/script.tnx failed: "
                "std::bad_alloc\".*\n"
                "error .*\"code\":-32603,\"message\":\"The document file:///work/script.tnx "
                "could not be checked\".*\n"
                "textDocument/publishDiagnostics .*\"version\":3.*\n$");
#endif
}

}  // namespace
}  // namespace tarnix::lsp

// The editor queries at the edges: the last line of a file without a line end, ranges
// that end past the text, names that are a label or loop and a variable at once, the
// guards, and positions where there is nothing to answer.
namespace tarnix::lsp {
namespace {

using hint_list = std::vector<std::pair<json, std::string>>;

json place(int line, int character) {
    return {{"line", line}, {"character", character}};
}

// Starts at character 0 of the first line. With the default last character the range stops at the
// very start of the last line.
json in_range(int first_line, int last_line, int last_character = 0) {
    return {
        {"textDocument", {{"uri", uri}}},
        {"range", {{"start", place(first_line, 0)}, {"end", place(last_line, last_character)}}}};
}

// Turns answers into plain values for comparison. Its helpers go through request(), so each of
// them also checks that exactly one message came back.
class EdgeQueries : public ServerTest {
  protected:
    // Maps a null result to "(none)", so that no hover cannot be mistaken for a hover with an
    // empty text.
    std::string hover_text(int line, int character) {
        const json answer = request(90, "textDocument/hover", at(line, character));
        return answer["result"].is_null() ? "(none)" : answer["result"]["contents"]["value"];
    }
    hint_list hints(const json& params) {
        hint_list found;
        const json answer = request(91, "textDocument/inlayHint", params);
        for (const json& hint : answer["result"]) {
            found.emplace_back(hint["position"], hint["label"]);
        }
        return found;
    }
    std::vector<std::string> action_titles(const json& params) {
        std::vector<std::string> titles;
        const json answer = request(92, "textDocument/codeAction", params);
        for (const json& action : answer["result"]) {
            titles.push_back(action["title"]);
        }
        return titles;
    }
};

TEST_F(EdgeQueries, TheLastLineWithoutALineEndHasHoverDefinitionAndHints) {
    initialize({{"inlayHints", {{"values", false}}}});  // the counts alone
    open("SIMPLE x\nFORCE x = 2\nNUKE\nFIRELN x");
    EXPECT_EQ(hover_text(3, 7), "SIMPLE x = 2 after this line");
    // "FIRELN x" has 8 characters and no line end, so 3:8 is the end of the line and of the text
    // at once. A position just after a name still belongs to it.
    EXPECT_EQ(hover_text(3, 8), "SIMPLE x = 2 after this line");  // the text's very end
    EXPECT_EQ(request(93, "textDocument/definition", at(3, 7))["result"]["range"]["start"],
              place(0, 7));
    // The line after NUKE does not run, yet the hover above gives x a value there, because values
    // go by the text and not by the run.
    EXPECT_EQ(hints(in_range(0, 99)), (hint_list{{place(3, 8), "never runs"}}));
    open("FIRELN \"a\"\nNUKE");
    EXPECT_EQ(hover_text(1, 0), "NUKE - ends the run.");
}

TEST_F(EdgeQueries, HintsAndActionsCoverTheWholeRangeAsked) {
    initialize({{"inlayHints", {{"values", false}}}});  // the counts alone
    open(trap_script);
    const struct {
        json range;
        hint_list expected;
    } cases[] = {
        {in_range(3, 3), {{place(3, 16), "never runs"}}},    // one line
        {in_range(5, 6), {{place(6, 20), "runs 3 times"}}},  // up to the last line's start
        {in_range(6, 7, 9), {{place(6, 20), "runs 3 times"}, {place(7, 9), "runs 3 times"}}},
        // A range that ends past the text ends at the text's end.
        {in_range(5, 99), {{place(6, 20), "runs 3 times"}, {place(7, 9), "runs 3 times"}}},
        {in_range(9, 99), {}},  // wholly past the text
    };
    for (const auto& each : cases) {
        EXPECT_EQ(hints(each.range), each.expected) << each.range;
    }
    open("SIMPLE count\nFIRE\"hi\"\nNUKE\n");
    EXPECT_EQ(action_titles(in_range(0, 99)),
              std::vector<std::string>{"Insert a space after the command word"});
    EXPECT_EQ(action_titles(in_range(0, 0)), std::vector<std::string>{});
    EXPECT_EQ(action_titles(in_range(5, 99)), std::vector<std::string>{});
}

TEST_F(EdgeQueries, HoverTellsALabelOrLoopFromAVariableOfTheSameName) {
    initialize();
    open(
        "SIMPLE done\nSIMPLE l\nTELEPORT done\nLABEL done\nLOOP l (2 TIMES)\nENDLOOP l\n"
        "FIRELN done\nFIRELN l\nNUKE\n");
    // The command decides what a name means. "done" is the label after TELEPORT and LABEL but the
    // variable after FIRELN, and "l" is the loop or the variable in the same way. Positions just
    // after the name are included, such as 2:13, where "done" takes characters 9 to 12.
    const struct {
        int line;
        int character;
        std::string first_line;  // of the hover
    } cases[] = {
        {2, 13, "TELEPORT name - jumps forward to the LABEL of that name."},  // just after
        {3, 6, "LABEL name - marks the place a TELEPORT further up jumps to."},
        {3, 10, "LABEL name - marks the place a TELEPORT further up jumps to."},
        {4, 6, "LOOP name (count TIMES) - starts a counted loop."},
        {5, 9, "ENDLOOP name - goes back to the start of the loop's body while the count lasts."},
        {6, 11, "SIMPLE done = 0 after this line"},
        {7, 8, "SIMPLE l = 0 after this line"},
    };
    for (const auto& each : cases) {
        const std::string shown = hover_text(each.line, each.character);
        // When the hover has a single line, find() returns npos and substr() gives the whole text.
        EXPECT_EQ(shown.substr(0, shown.find('\n')), each.first_line)
            << each.line << ":" << each.character;
    }
}

TEST_F(EdgeQueries, HoverSaysWhatACheckfailDoes) {
    initialize();
    open(
        "SIMPLE a\nCHECK (a > 1) FIRELN \"big\"\nCHECKFAIL FIRELN \"small\"\n"
        "CHECK (a < 1) FIRELN \"low\"\nCHECKFAIL FIRELN \"not low\"\nNUKE\n");
    const std::string checkfail =
        "CHECKFAIL command - runs the command only when the last CHECK did not hold.\n";
    EXPECT_EQ(hover_text(2, 0),
              checkfail + "The last CHECK did not hold: the guarded command runs.");
    EXPECT_EQ(hover_text(4, 0), checkfail + "The last CHECK held: the guarded command is skipped.");
    // Character 10 is the first after "CHECKFAIL ", so this is the hover of the guarded FIRELN,
    // which says what it would print and that it is skipped.
    EXPECT_EQ(hover_text(4, 10),
              "FIRELN text - prints a quoted text or a variable's value and ends the line.\n"
              "Prints the line: not low\nSkipped: its guard does not let it run.");
}

TEST_F(EdgeQueries, CompletionOffersNothingWhereNothingFits) {
    initialize();
    // x is declared so that the empty lists are not due to a lack of names. SIMPLE and LABEL take
    // a new name, NUKE takes nothing, also behind a guard, and BOGUS is no command. The result is
    // an empty array, not null.
    open("SIMPLE x\nSIMPLE \nLABEL \nNUKE \nBOGUS \nCHECKFAIL NUKE \nNUKE\n");
    for (const auto& [line, character] :
         std::vector<std::pair<int, int>>{{1, 7}, {2, 6}, {3, 5}, {4, 6}, {5, 15}}) {
        EXPECT_EQ(request(94, "textDocument/completion", at(line, character))["result"],
                  json::array())
            << line << ":" << character;
    }
}

TEST_F(EdgeQueries, PositionsOutsideTheTextAnswerNothing) {
    initialize();
    open("FIRELN \"a\"\nNUKE\n");  // its third line is the empty one after the last line end
    for (const auto& [line, character] : std::vector<std::pair<int, int>>{{2, 0}, {2, 5}, {3, 0}}) {
        EXPECT_EQ(hover_text(line, character), "(none)") << line;
        EXPECT_TRUE(request(95, "textDocument/definition", at(line, character))["result"].is_null())
            << line;
    }
    // Past the text, completion, hints and code actions answer with an empty array, while hover
    // and definition answer null.
    EXPECT_EQ(request(96, "textDocument/completion", at(3, 0))["result"], json::array());
    EXPECT_EQ(hints(in_range(2, 99)), hint_list{});
    EXPECT_EQ(action_titles(in_range(3, 99)), std::vector<std::string>{});
}

// Generated scripts, half of them without the line end after their NUKE: the hint of
// each line that starts with a FIRE or FIRELN of a marker says how often a real run
// printed that marker.
TEST_F(EdgeQueries, HintsOnGeneratedScriptsCountWhatARealRunPrints) {
    initialize({{"inlayHints", {{"values", false}}}});  // the counts alone
    // Counts what was really compared. Without the checks on it after the loop, the test would
    // also pass if the generated scripts contained no line to compare.
    struct {
        int compared = 0;
        int never = 0;  // lines the run never reached
        int often = 0;  // lines it ran twice or more
    } seen;
    for (std::uint64_t seed = 0; seed < 100; ++seed) {
        tarnix_test::generator_options options;
        // True for seeds 0, 4, 8 and so on, 25 of the 100. Those are even, so they keep their
        // final line end, which the odd seeds lose below.
        options.error_midway = seed % 4 == 0;
        std::string script = tarnix_test::generate_script(seed, options).text;
        if (seed % 2 == 1) {
            script.pop_back();
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + script);
        std::string printed;
        std::string reported;
        output standard_output(printed);
        output standard_error(reported);
        run_limits limits;
        // Replaces the wait of a pause by nothing, so the run does not spend real time on it.
        limits.pause = [](int) {};
        run_script_text("s.tnx", script, standard_output, standard_error, limits);
        open(script);
        const json diagnostics = published()["diagnostics"];
        if (!diagnostics.empty() && diagnostics[0]["code"] == "parse-error") {
            continue;  // nothing runs, and nothing is counted
        }
        std::map<int, std::string> hinted;
        for (const auto& [position, label] : hints(in_range(0, 1 << 20))) {
            hinted[position["line"]] = label;
        }
        int line = 0;
        // For a last line without a line end find() gives npos, and min() makes that the size of
        // the text; start then becomes size + 1 and ends the loop. The line number is raised in
        // the loop header so that the lines passed over by `continue` are counted too.
        for (std::size_t start = 0; start < script.size(); ++line) {
            const std::size_t end = std::min(script.find('\n', start), script.size());
            const std::string_view text = std::string_view(script).substr(start, end - start);
            start = end + 1;
            const std::size_t first = text.find_first_not_of(' ');
            if (first == std::string_view::npos) {
                continue;
            }
            const std::string shown = hover_text(line, static_cast<int>(first));
            const std::size_t printed_at = shown.find(": [m");
            // A line that begins with a CHECK is passed over here, because its hover starts with
            // the CHECK's own text. Its count would be the CHECK's, which can differ from how
            // often the guarded command prints.
            if (!shown.starts_with("FIRE") || printed_at == std::string::npos) {
                continue;
            }
            // Takes the marker with both brackets, so that "[m1]" is not also found inside
            // "[m12]". With ": [m" at 10 the "[" is at 12, and with "]" at 16 the length is 16 -
            // 10 - 1 = 5, characters 12 to 16.
            const std::string marker =
                shown.substr(printed_at + 2, shown.find(']', printed_at) - printed_at - 1);
            const std::size_t runs = tarnix_test::occurrences(printed, marker);
            const std::string expected = runs == 0   ? "never runs"
                                         : runs == 1 ? ""
                                                     : "runs " + std::to_string(runs) + " times";
            // A line that ran once has no hint. operator[] then adds an empty string to the map,
            // which equals the expected "".
            EXPECT_EQ(hinted[line], expected) << "line " << line << ": " << marker;
            ++seen.compared;
            seen.never += runs == 0;
            seen.often += runs >= 2;
        }
    }
    EXPECT_GT(seen.compared, 500);
    EXPECT_GT(seen.never, 0);
    EXPECT_GT(seen.often, 0);
}

}  // namespace
}  // namespace tarnix::lsp

namespace tarnix::lsp {
namespace {

// A session whose client has the given initialization options, and reads scripts with
// the given line ends.
class LineEndsTest : public testing::Test {
  protected:
    std::vector<json> sent;
    // Built by start() and not as a plain member, because the way line ends are read is fixed at
    // construction. A test can call start() again for a fresh session; nothing else may be called
    // before it.
    std::unique_ptr<server> under_test;

    void start(json options = json::object(),
               line_end_reading line_ends = line_end_reading::as_written,
               json capabilities = json::object()) {
        under_test = std::make_unique<server>(
            [this](const json& message) { sent.push_back(message); }, nullptr, line_ends);
        send({{"jsonrpc", "2.0"},
              {"id", 1},
              {"method", "initialize"},
              {"params", {{"initializationOptions", options}, {"capabilities", capabilities}}}});
    }
    void send(const json& message) {
        sent.clear();
        under_test->handle_body(message.dump());
    }
    // Takes the last message as the publication, so the server must check the text on arrival. It
    // does, as start() passes no callback for waiting changes.
    json open(const std::string& text) {
        send({{"jsonrpc", "2.0"},
              {"method", "textDocument/didOpen"},
              {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", text}}}}}});
        return sent.back()["params"]["diagnostics"];
    }
    // Leaves out the context with the client's diagnostics; the answer comes from the server's own
    // findings for the line.
    json actions_on(int line) {
        send({{"jsonrpc", "2.0"},
              {"id", 2},
              {"method", "textDocument/codeAction"},
              {"params",
               {{"textDocument", {{"uri", uri}}},
                {"range",
                 {{"start", {{"line", line}, {"character", 0}}},
                  {"end", {{"line", line}, {"character", 0}}}}}}}});
        return sent.back()["result"];
    }
};

// (code, start line, start character, end line, end character) of each diagnostic.
using placed = std::vector<std::tuple<std::string, int, int, int, int>>;
// Gives the ranges in the client's positions, which is where the treatment of a CR shows.
placed placed_of(const json& diagnostics) {
    placed found;
    for (const json& each : diagnostics) {
        const json& range = each["range"];
        found.emplace_back(each["code"], range["start"]["line"], range["start"]["character"],
                           range["end"]["line"], range["end"]["character"]);
    }
    return found;
}

// For the protocol the CR belongs to the line end, so no position lies behind it on the same line.
// "FIRELN y" has 8 characters, hence the error ends at 8 although tarnix's own line is one byte
// longer, and the findings about the CR itself have empty ranges.
TEST_F(LineEndsTest, NoDiagnosticOfACrLfFileCoversACarriageReturn) {
    start();
    // FIRELN's line ends in CR LF; the CR stays in the line, as tarnix reads it on POSIX.
    EXPECT_EQ(placed_of(open("SIMPLE x\r\nFIRELN y\r\nNUKE\r\n")),
              (placed{{"parse-error", 1, 0, 1, 8},
                      {"carriage-return", 1, 8, 1, 8},
                      {"crlf-line-ends", 0, 8, 0, 8}}));
    // A lone CR ends a line for the protocol, but not for tarnix: the error's command
    // runs on over it.
    EXPECT_EQ(placed_of(open("FIRELN \"a\"\rNUKE\n")), (placed{{"parse-error", 0, 0, 1, 4}}));
}

TEST_F(LineEndsTest, CrLfFixesEditLineEndsInTheProtocolsTerms) {
    start();
    open("FIRELN y\r\nNUKE\r\n");
    const json actions = actions_on(0);
    ASSERT_EQ(actions.size(), 1u);
    // Removing the CR of a CR LF is replacing that line end by a LF.
    EXPECT_EQ(actions[0]["edit"]["changes"][uri],
              json::parse(R"([{"range": {"start": {"line": 0, "character": 8},
                                         "end": {"line": 1, "character": 0}},
                               "newText": "\n"},
                              {"range": {"start": {"line": 1, "character": 4},
                                         "end": {"line": 2, "character": 0}},
                               "newText": "\n"}])"));
}

TEST_F(LineEndsTest, AClientWithALineEndCommandRunsItForCrLfFixes) {
    // The client names a command of its own here, and the server puts it into the action in place
    // of the edits.
    start({{"lfLineEndsCommand", "tarnix.setLineEndsToLf"}});
    open("FIRELN y\r\nSIMPLE a\r\nCHECK (a < 2)\tNUKE\r\n");
    const json on_error = actions_on(0);
    ASSERT_EQ(on_error.size(), 1u);
    for (const json& action : on_error) {
        EXPECT_FALSE(action.contains("edit")) << action;
        // The outer "command" is the protocol's command object, and the inner one is the
        // identifier the client runs. Its argument is the document's address.
        EXPECT_EQ(action["command"]["command"], "tarnix.setLineEndsToLf");
        EXPECT_EQ(action["command"]["arguments"], json::array({uri}));
        EXPECT_EQ(action["kind"], "quickfix");
    }
    // Other fixes still edit.
    sent.clear();
    open("SIMPLE a\nCHECK (a < 2)\tNUKE\n");
    const json on_tab = actions_on(1);
    ASSERT_EQ(on_tab.size(), 1u);
    EXPECT_EQ(on_tab[0]["title"], "Replace the tab by a space");
    EXPECT_TRUE(on_tab[0].contains("edit"));
}

// Where a script file's CR LF is one line end (Windows), the server reads a text so too.
TEST_F(LineEndsTest, ReadAsWindowsReadsAFileACrLfFileHasNoCarriageReturnTrap) {
    if (platform_line_ends != line_end_reading::crlf_as_lf) {
        GTEST_SKIP() << "tarnix keeps the CR of a CR LF in the line on this system";
    }
    // The empty braces make a null json, not an empty object, so this session also shows that null
    // initialization options are accepted.
    start({}, platform_line_ends);
    EXPECT_EQ(placed_of(open("SIMPLE x\r\nFIRELN y\r\nNUKE\r\n")),
              (placed{{"parse-error", 1, 0, 1, 8}, {"unquoted-name", 1, 7, 1, 8}}));
    // Declared and printed properly, the same kind of file has no findings at all: its CR LF line
    // ends are not reported when they are read as LF.
    EXPECT_EQ(placed_of(open("SIMPLE x\r\nFIRELN x\r\nNUKE\r\n")), placed{});
    // Hover and its range in the client's positions.
    send({{"jsonrpc", "2.0"},
          {"id", 3},
          {"method", "textDocument/hover"},
          {"params",
           {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 1}, {"character", 7}}}}}});
    EXPECT_EQ(sent.back()["result"]["contents"]["value"], "SIMPLE x = 0 after this line");
    EXPECT_EQ(sent.back()["result"]["range"], json::parse(R"({"start": {"line": 1, "character": 7},
                              "end": {"line": 1, "character": 8}})"));
}

TEST_F(LineEndsTest, ChangedSettingsCheckEveryDocumentAgain) {
    // The finding that the script below would cause is silenced from the start, so the publication
    // on opening is empty.
    start({{"disable", {"unused-variable"}}, {"inlayHints", {{"values", false}}}});
    EXPECT_EQ(placed_of(open("SIMPLE x\nNUKE\n")), placed{});
    // The empty list replaces the one given at initialize; it is not added to it. That is why the
    // silenced finding appears afterwards.
    send({{"jsonrpc", "2.0"},
          {"method", "workspace/didChangeConfiguration"},
          {"params", {{"settings", {{"tarnix", {{"disable", json::array()}}}}}}}});
    EXPECT_TRUE(sent.empty());  // checked while no message waits
    // The new check was put off by the settings change. This one call does it for the single open
    // document and returns false.
    EXPECT_FALSE(under_test->work_while_idle());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(placed_of(sent[0]["params"]["diagnostics"]),
              (placed{{"unused-variable", 0, 7, 0, 8}}));
    // A client that can fetch its hints again is asked to when they change.
    start({}, line_end_reading::as_written,
          {{"workspace", {{"inlayHint", {{"refreshSupport", true}}}}}});
    // No document is open in this new session, so the refresh request is the one message expected,
    // and it goes out at once without an idle call.
    send({{"jsonrpc", "2.0"},
          {"method", "workspace/didChangeConfiguration"},
          {"params", {{"settings", {{"tarnix", {{"inlayHints", {{"values", false}}}}}}}}}});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "workspace/inlayHint/refresh");
    EXPECT_TRUE(sent[0].contains("id"));
    // Answers with the id the server chose for its request, as a client would.
    send({{"jsonrpc", "2.0"}, {"id", sent[0]["id"]}, {"result", nullptr}});
    EXPECT_TRUE(sent.empty());  // its answer needs nothing
    // Settings of the wrong shape are logged and leave the default.
    send({{"jsonrpc", "2.0"},
          {"method", "workspace/didChangeConfiguration"},
          {"params", {{"settings", {{"tarnix", {{"disable", "all"}, {"inlayHints", 1}}}}}}}});
    std::vector<std::string> logged;
    for (const json& message : sent) {
        if (message.value("method", "") == "window/logMessage") {
            logged.push_back(message["params"]["message"]);
        }
    }
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "settings.tarnix.disable ignored: it must be a list of names",
                          "settings.tarnix.inlayHints ignored: it must be {\"values\": true or "
                          "false}"}));
}

}  // namespace
}  // namespace tarnix::lsp
