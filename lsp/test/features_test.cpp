// The editor features that read what the parse recorded: references, highlights,
// rename, colours, folding, signatures, snippets and the hints of values.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "lsp/server.h"
#include "protocol/json_rpc.h"

namespace tarnix::lsp {
namespace {

using nlohmann::json;

// The one document of these tests: the fixture's open() and request() name it, answers are looked
// up under it as a key, and the last test uses it with a server of its own.
const std::string uri = "file:///work/features.tnx";

// Drives a real server through its message handler and collects what it sends. A test initializes
// the server, opens a text, then makes requests, in that order. Positions are zero-based, while
// the line numbers in the server's messages are one-based.
class FeaturesTest : public testing::Test {
  protected:
    // Declared before the server, whose callback appends to it, so it is constructed first and
    // destroyed last.
    std::vector<json> sent;
    // The reading as_written makes the document's offsets count the client's own bytes, which lets
    // edited() use them as indexes into text(). With crlf_as_lf a CR LF would count as one.
    server under_test{[this](const json& message) { sent.push_back(message); }, nullptr,
                      line_end_reading::as_written};

    void start(json options = json::object()) {
        request("initialize", {{"initializationOptions", std::move(options)}});
    }
    // Gives back the whole answer, so that a caller can look at either "result" or "error".
    // Clearing first drops what an earlier open() made the server send, so that the count below is
    // of this request's messages alone.
    json request(const std::string& method, json params) {
        sent.clear();
        // Initialize concerns no document. For the others the params may be given as {}, a null
        // value that becomes an object when this key is set.
        if (method != "initialize") {
            params["textDocument"] = {{"uri", uri}};
        }
        under_test.handle_body(
            json{{"jsonrpc", "2.0"}, {"id", 7}, {"method", method}, {"params", params}}.dump());
        // ASSERT cannot stand in a function that returns a value, so a missing answer is recorded
        // as a failure and a null value is handed back, rather than reading the back of an empty
        // vector.
        EXPECT_EQ(sent.size(), 1u) << method;
        return sent.empty() ? json() : sent.back();
    }
    // A notification, so it has no id and awaits no answer; whatever the server sends stays in
    // `sent` until the next call clears it. A second open() in the same test replaces the text.
    void open(const std::string& text) {
        sent.clear();
        under_test.handle_body(
            json{{"jsonrpc", "2.0"},
                 {"method", "textDocument/didOpen"},
                 {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", text}}}}}}
                .dump());
    }
    static json at(int line, int character) { return {{"line", line}, {"character", character}}; }
    static json whole() { return {{"start", at(0, 0)}, {"end", at(999, 0)}}; }
    // Applies a WorkspaceEdit's edits of the document, from the last one back.
    std::string edited(const json& edit) const {
        // The text must have been opened, since the pointer is used unchecked. The edits go into a
        // copy, so the server's document stays as it was and several renames in one test each
        // start from the same script.
        const document& text = *under_test.document_named(uri);
        std::string result(text.text());
        const json& edits = edit["changes"][uri];
        for (auto each = edits.rbegin(); each != edits.rend(); ++each) {
            // A position's character counts UTF-16 units, while the string is indexed in bytes;
            // offset_of converts between them.
            const std::uint32_t begin = *text.offset_of(
                {(*each)["range"]["start"]["line"], (*each)["range"]["start"]["character"]});
            const std::uint32_t end = *text.offset_of(
                {(*each)["range"]["end"]["line"], (*each)["range"]["end"]["character"]});
            result.replace(begin, end - begin, (*each)["newText"].get<std::string>());
        }
        return result;
    }
};

// The tests below name places here by line and character, so an inserted line or a changed spacing
// shifts their expected values. The rename test also needs "count" to occur only as the variable's
// name.
const char* const script =
    "SIMPLE count\n"                    // 0
    "FORCE count = 2\n"                 // 1
    "CHECK (count > 1) FIRELN count\n"  // 2
    "LOOP twice (2 TIMES)\n"            // 3
    "ENGAGE count = count + 1\n"        // 4
    "ENDLOOP twice\n"                   // 5
    "TELEPORT done\n"                   // 6
    "FIRELN \"Item #1\"\n"              // 7: dropped, "#" in quotes
    "LABEL done\n"                      // 8
    "TEXT t\n"                          // 9
    "FORCE t = \"hi\"\n"                // 10
    "FIRE t\n"                          // 11
    "NUKE\n";                           // 12

// (line, character) of each range's start, and its highlight kind where given.
using starts = std::vector<std::tuple<int, int, int>>;
// Keeps the order of the answer, so comparisons check order too. A reference has no "kind" and
// gets 0; a null answer gives an empty list.
starts starts_of(const json& ranges) {
    starts found;
    for (const json& each : ranges) {
        const json& start = each["range"]["start"];
        found.emplace_back(start["line"], start["character"], each.value("kind", 0));
    }
    return found;
}

TEST_F(FeaturesTest, ReferencesAndHighlightsFindEveryPlaceThatNamesTheSameThing) {
    start();
    open(script);
    struct case_ {
        int line;
        int character;
        starts references;  // with the declaration; kind 0
    };
    const case_ cases[] = {
        // A variable: declared, set, read in a condition, by a guarded command, and on
        // both sides of an ENGAGE; from any of them.
        {2, 26, {{0, 7, 0}, {1, 6, 0}, {2, 7, 0}, {2, 25, 0}, {4, 7, 0}, {4, 15, 0}}},
        {0, 9, {{0, 7, 0}, {1, 6, 0}, {2, 7, 0}, {2, 25, 0}, {4, 7, 0}, {4, 15, 0}}},
        // A loop with its ENDLOOP, a label with its TELEPORT.
        {5, 9, {{3, 5, 0}, {5, 8, 0}}},
        {8, 7, {{6, 9, 0}, {8, 6, 0}}},
        {11, 5, {{9, 5, 0}, {10, 6, 0}, {11, 5, 0}}},
        {11, 1, {}},  // a command word names nothing
    };
    for (const case_& each : cases) {
        json params = {{"position", at(each.line, each.character)},
                       {"context", {{"includeDeclaration", true}}}};
        json found = request("textDocument/references", params)["result"];
        for (json& location : found) {
            EXPECT_EQ(location["uri"], uri);
        }
        EXPECT_EQ(starts_of(found), each.references) << each.line << ":" << each.character;
        params["context"]["includeDeclaration"] = false;
        const std::size_t without = request("textDocument/references", params)["result"].size();
        // Leaving out the declaration takes away exactly one place. The empty case is kept apart
        // because 0 - 1 would wrap round in an unsigned size.
        EXPECT_EQ(without, each.references.empty() ? 0 : each.references.size() - 1);
    }
    // Writes (3) where the value is given, reads (2) where it is taken.
    EXPECT_EQ(
        starts_of(request("textDocument/documentHighlight", {{"position", at(4, 16)}})["result"]),
        (starts{{0, 7, 3}, {1, 6, 3}, {2, 7, 2}, {2, 25, 2}, {4, 7, 3}, {4, 15, 2}}));
    // For a loop the head counts as the write, since it gives the name, and ENDLOOP as the read.
    EXPECT_EQ(
        starts_of(request("textDocument/documentHighlight", {{"position", at(3, 6)}})["result"]),
        (starts{{3, 5, 3}, {5, 8, 2}}));
}

TEST_F(FeaturesTest, ARenameIsMadeWhereTheScriptDoesTheSameAfterIt) {
    start();
    open(script);
    // The cursor is inside the second "count" of the line, and the range offered starts at that
    // name's beginning, 15, not at the cursor.
    const json prepared =
        request("textDocument/prepareRename", {{"position", at(4, 17)}})["result"];
    EXPECT_EQ(prepared["placeholder"], "count");
    EXPECT_EQ(prepared["range"]["start"], at(4, 15));
    const auto rename = [this](int line, int character, const std::string& name) {
        return request("textDocument/rename",
                       {{"position", at(line, character)}, {"newName", name}});
    };
    // Every "count" of the script is the variable.
    std::string renamed = script;
    // Searching again from the same place ends, because "total" holds no "count". The index hides
    // the fixture's at() inside the loop.
    for (std::size_t at = renamed.find("count"); at != std::string::npos;
         at = renamed.find("count", at)) {
        renamed.replace(at, 5, "total");
    }
    EXPECT_EQ(edited(rename(2, 8, "total")["result"]), renamed);
    // Changes the first occurrence only, and `from` must occur: replace() throws on the npos of a
    // failed find.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    EXPECT_EQ(
        edited(rename(5, 9, "pass")["result"]),
        replaced(replaced(script, "LOOP twice", "LOOP pass"), "ENDLOOP twice", "ENDLOOP pass"));
    // Asked from the TELEPORT, the rename must reach the LABEL two lines below as well.
    EXPECT_EQ(
        edited(rename(6, 10, "end")["result"]),
        replaced(replaced(script, "TELEPORT done", "TELEPORT end"), "LABEL done", "LABEL end"));

    // An empty message stands for a rename that is accepted but changes nothing.
    struct refusal {
        int line;
        int character;
        std::string name;
        std::string message;
    };
    const refusal refusals[] = {
        {0, 8, "two words", "A name cannot hold a space, \"=\", \"#\" or a control character."},
        {0, 8, "a=b", "A name cannot hold a space, \"=\", \"#\" or a control character."},
        {0, 8, "a#b", "A name cannot hold a space, \"=\", \"#\" or a control character."},
        {0, 8, "2nd", "A variable's name must start with a letter."},
        {0, 8, "t", "A variable named t is already declared."},
        {8, 7, "done", ""},  // its own name: nothing to do
        {3, 6, "twice", ""},
        // Proved by analysing the renamed script: a "<" in the name is read as CHECK's
        // comparison, a ")" ends its condition.
        {0, 8, "a<b",
         "Renaming count to a<b would change what the script does: the renamed script would "
         "fail on line 3 (Expected variable in CHECK statement)."},
        {0, 8, "a)b",
         "Renaming count to a)b would change what the script does: the renamed script would "
         "fail on line 3 (Illegal CHECK condition)."},
        {12, 1, "x", "Only a variable, a label or a loop can be renamed."},
    };
    for (const refusal& each : refusals) {
        const json answer = rename(each.line, each.character, each.name);
        if (each.message.empty()) {
            // Keeping the name is a success with an empty list of edits, not an error and not a
            // missing entry.
            EXPECT_EQ(answer["result"]["changes"][uri], json::array()) << each.name;
        } else {
            EXPECT_EQ(answer["error"]["code"],
                      static_cast<int>(protocol::json_rpc::error_code::request_failed));
            EXPECT_EQ(answer["error"]["message"], each.message) << each.name;
        }
    }
    // With an error in the script, nothing is renamed, and the error's line is named.
    open("SIMPLE x\nFORCE x = 1\nPRINT x\nNUKE\n");
    // The position is on x, a name that could otherwise be renamed, so the refusal comes from the
    // PRINT line alone. Both methods must give it, so that a client learns of it before asking for
    // a new name.
    for (const char* method : {"textDocument/prepareRename", "textDocument/rename"}) {
        EXPECT_EQ(request(method, {{"position", at(0, 7)}, {"newName", "y"}})["error"]["message"],
                  "The script has an error on line 3 (Illegal Command PRINT): mend it before "
                  "renaming.");
    }
}

// Each token as (line, character, length, type, modifiers), decoded.
using tokens = std::vector<std::tuple<int, int, int, std::string, int>>;

TEST_F(FeaturesTest, ColoursComeFromWhatTheParseRead) {
    // Initializes the server here instead of through start(), because the answer holds the legend
    // needed to decode the token types.
    const json legend =
        request("initialize", {})["result"]["capabilities"]["semanticTokensProvider"]["legend"];
    const auto decoded = [&legend](const json& data) {
        tokens found;
        int line = 0;
        int character = 0;
        for (std::size_t at = 0; at + 5 <= data.size(); at += 5) {
            const int delta_line = data[at];
            line += delta_line;
            character =
                delta_line == 0 ? character + data[at + 1].get<int>() : data[at + 1].get<int>();
            // The type is looked up by name, so the order of the legend's types may change. The
            // modifiers stay as bits, so the order of those may not.
            found.emplace_back(line, character, data[at + 2],
                               legend["tokenTypes"][data[at + 3].get<std::size_t>()], data[at + 4]);
        }
        return found;
    };
    open(
        "DECIMAL r\nFORCE r = 0.5\n# a comment\nCHECK (r < 1) FIRELN \"a # b\"\n"
        "CHECK (r < 1) FIRELN \"ok\"\nLOOP l (2 TIMES)\nENDLOOP l\nNUKE\n");
    // Bits that combine: the declaration of a DECIMAL variable carries 1 | 4 = 5, a later use only
    // 4.
    constexpr int declaration = 1;
    constexpr int decimal = 4;
    EXPECT_EQ(decoded(request("textDocument/semanticTokens/full", {})["result"]["data"]),
              (tokens{{0, 0, 7, "keyword", 0},
                      {0, 8, 1, "variable", declaration | decimal},
                      {1, 0, 5, "keyword", 0},
                      {1, 6, 1, "variable", decimal},
                      {1, 10, 3, "number", 0},
                      {2, 0, 11, "comment", 0},
                      // A dropped line is a comment, also when its "#" is inside quotes.
                      {3, 0, 28, "comment", 0},
                      {4, 0, 5, "keyword", 0},
                      {4, 7, 1, "variable", decimal},
                      {4, 9, 1, "operator", 0},
                      {4, 11, 1, "number", 0},
                      {4, 14, 6, "keyword", 0},  // the guarded command's word
                      {4, 21, 4, "string", 0},
                      {5, 0, 4, "keyword", 0},
                      {5, 5, 1, "namespace", declaration},
                      {5, 8, 1, "number", 0},
                      {5, 10, 5, "keyword", 0},
                      {6, 0, 7, "keyword", 0},
                      {6, 8, 1, "namespace", 0},
                      {7, 0, 4, "keyword", 0}}));
    EXPECT_EQ(
        decoded(request("textDocument/semanticTokens/range",
                        {{"range", {{"start", at(6, 0)}, {"end", at(7, 2)}}}})["result"]["data"]),
        (tokens{{6, 0, 7, "keyword", 0}, {6, 8, 1, "namespace", 0}, {7, 0, 4, "keyword", 0}}));
}

TEST_F(FeaturesTest, LoopBodiesAndRunsOfCommentsFold) {
    start();
    open(
        "# one\n# two\nLOOP a (2 TIMES)\nFIRE \"x\"\nLOOP b (2 TIMES)\nFIRE \"y\"\n"
        "FIRE \"z\"\nENDLOOP b\nENDLOOP a\n# alone\nLOOP c (1 TIMES)\nENDLOOP c\nNUKE\n");
    const json ranges = request("textDocument/foldingRange", {})["result"];
    // A loop folds up to the line before its ENDLOOP, which stays visible: loop a runs from 2 to 8
    // and folds 2 to 7. Loop c has no body and "# alone" is a single line, so neither folds. Loops
    // are listed before comments.
    EXPECT_EQ(ranges, json::parse(R"([{"startLine": 2, "endLine": 7},
                                      {"startLine": 4, "endLine": 6},
                                      {"startLine": 0, "endLine": 1, "kind": "comment"}])"));
}

TEST_F(FeaturesTest, SignatureHelpShowsTheCommandWhoseOperandsAreTyped) {
    start();
    // Unfinished lines are the usual state while typing, so the signature must be found in a
    // script that has errors.
    open("SIMPLE x\nFORCE \nCHECK (x \nCHECK (x < 1) FIRE \nFORC\nNUKE\n");
    const auto signature = [this](int line, int character) {
        const json result =
            request("textDocument/signatureHelp", {{"position", at(line, character)}})["result"];
        // A null result, meaning no signature to show, becomes an empty string.
        return result.is_null() ? std::string()
                                : result["signatures"][0]["label"].get<std::string>();
    };
    EXPECT_EQ(signature(1, 6), "FORCE name = value");
    EXPECT_EQ(signature(2, 9), "CHECK (left op right) command");
    // Past the closing bracket the guarded FIRE takes over from CHECK.
    EXPECT_EQ(signature(3, 19), "FIRE text");
    EXPECT_EQ(signature(4, 4), "");  // the word is still being typed
    EXPECT_EQ(signature(0, 0), "");
}

TEST_F(FeaturesTest, ALineStartOffersSnippetsWithFields) {
    start();
    open("\nCHECK (1 < 2) \nNUKE\n");
    const auto snippets_at = [this](int line, int character) {
        std::vector<std::string> found;
        const json items =
            request("textDocument/completion", {{"position", at(line, character)}})["result"];
        for (const json& item : items) {
            // Plain completions lack this key; 2 is the protocol's value for a snippet.
            if (item.contains("insertTextFormat")) {
                EXPECT_EQ(item["insertTextFormat"], 2);
                found.push_back(item["insertText"]);
            }
        }
        return found;
    };
    // A field number used twice is filled in together, so the name typed after LOOP also appears
    // after ENDLOOP. $0 is where the cursor ends.
    EXPECT_EQ(snippets_at(0, 0),
              (std::vector<std::string>{"LOOP ${1:name} (${2:3} TIMES)\n$0\nENDLOOP ${1:name}",
                                        "CHECK (${1:x} ${2|<,>,==,!=|} ${3:1}) $0",
                                        "TELEPORT ${1:name}\n$0\nLABEL ${1:name}"}));
    EXPECT_TRUE(snippets_at(1, 14).empty());  // a guarded command: none of them may stand
}

TEST_F(FeaturesTest, HintsSayWhatEachLineFixedAlsoBeforeAnError) {
    // Pairs each hint's line with its label, in the order given; one line may have several.
    const auto hints = [this] {
        std::vector<std::pair<int, std::string>> found;
        const json given = request("textDocument/inlayHint", {{"range", whole()}})["result"];
        for (const json& hint : given) {
            found.emplace_back(hint["position"]["line"], hint["label"]);
        }
        return found;
    };
    using listed = std::vector<std::pair<int, std::string>>;
    start();
    open(
        "SIMPLE n\nFORCE n = 2\nLOOP l (3 TIMES)\nFIRE n\nENDLOOP l\n"
        "CHECK (n > 5) FIRELN \"big\"\nSTUN 1500\nTEXT t\nFORCE t = \"" +
        std::string(100, 'x') + "\"\nNUKE\n");
    EXPECT_EQ(hints(), (listed{{0, "n is now 0."},
                               {1, "n is now 2."},
                               {3, "Prints: 2"},
                               {3, "runs 3 times"},
                               {4, "runs 3 times"},
                               {6, "Pauses for 2 s of processor time."},
                               {7, "t is now \"\"."},
                               {8, "t is now \"" + std::string(50, 'x') + "\u2026"}}));
    // While the script has an error, the lines before it keep their values; nothing runs,
    // so no line is counted, which a loop's head says.
    open("SIMPLE n\nFORCE n = 2\nLOOP l (3 TIMES)\nFIRE n\nENDLOOP l\nLO\nNUKE\n");
    EXPECT_EQ(hints(), (listed{{0, "n is now 0."},
                               {1, "n is now 2."},
                               {2, "runs not counted: the script has an error on line 6"},
                               {3, "Prints: 2"}}));
}

TEST_F(FeaturesTest, FormattingGivesTheOneLayoutOfTheWholeTextOrOfTheLinesAsked) {
    start();
    const std::string messy =
        "simple n\nforce n = 2\nloop l (2 TIMES)\nfire  n  \n"
        "endloop l\nCHECK (n > 1) fireln \"big\"\nnuke\n";
    open(messy);
    // The answer is a bare list of edits, wrapped here as a WorkspaceEdit so that edited() can
    // apply it. The tabSize of 2 has no effect: the loop's body is indented by four spaces.
    EXPECT_EQ(
        edited(json{
            {"changes",
             {{uri, request("textDocument/formatting",
                            {{"options", {{"tabSize", 2}, {"insertSpaces", true}}}})["result"]}}}}),
        "SIMPLE n\nFORCE n = 2\nLOOP l (2 TIMES)\n    FIRE n\nENDLOOP l\n"
        "CHECK (n > 1) FIRELN \"big\"\nNUKE\n");
    // A selection's lines alone, indented as in the whole script.
    const json range = {{"start", at(3, 0)}, {"end", at(3, 2)}};
    EXPECT_EQ(
        edited(json{{"changes",
                     {{uri, request("textDocument/rangeFormatting",
                                    {{"range", range}, {"options", json::object()}})["result"]}}}}),
        "simple n\nforce n = 2\nloop l (2 TIMES)\n    FIRE n\nendloop l\n"
        "CHECK (n > 1) fireln \"big\"\nnuke\n");
}

TEST(FeaturesOptions, ValueHintsCanBeTurnedOff) {
    std::vector<json> sent;
    server under_test([&sent](const json& message) { sent.push_back(message); });
    const json options = {{"inlayHints", {{"values", false}}}};
    under_test.handle_body(json{{"jsonrpc", "2.0"},
                                {"id", 1},
                                {"method", "initialize"},
                                {"params", {{"initializationOptions", options}}}}
                               .dump());
    // With value hints on, SIMPLE n would give "n is now 0.", so an empty answer can only come
    // from the option.
    const json item = {{"uri", uri}, {"version", 1}, {"text", "SIMPLE n\nNUKE\n"}};
    under_test.handle_body(json{{"jsonrpc", "2.0"},
                                {"method", "textDocument/didOpen"},
                                {"params", {{"textDocument", item}}}}
                               .dump());
    const json range = {{"start", {{"line", 0}, {"character", 0}}},
                        {"end", {{"line", 9}, {"character", 0}}}};
    // Drops the answer to initialize and anything sent on opening, leaving the hints as the single
    // message.
    sent.clear();
    under_test.handle_body(json{{"jsonrpc", "2.0"},
                                {"id", 2},
                                {"method", "textDocument/inlayHint"},
                                {"params", {{"textDocument", {{"uri", uri}}}, {"range", range}}}}
                               .dump());
    // Stops the test here if nothing was sent, before sent[0] is read. Hints turned off still give
    // an empty list, not an error.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["result"], json::array());
}

}  // namespace
}  // namespace tarnix::lsp
