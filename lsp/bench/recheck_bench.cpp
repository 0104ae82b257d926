// How long the server takes from a didChange of a 100,000-line script to the
// diagnostics it publishes: reading the message's JSON, parsing the script with its
// facts, and writing the notification. Prints the median and the slowest of the runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server.h"

namespace {

constexpr int script_lines = 100'000;
constexpr int runs = 21;

// A script with every kind of line that costs the analysis something: comments, blank
// lines, declarations, assignments, guarded commands, prints, labels and a loop.
std::string large_script() {
    std::string script = "SIMPLE counter\nDECIMAL ratio\nTEXT greeting\n";
    int lines = 3;
    for (int block = 0; lines + 10 <= script_lines - 1; ++block) {
        const std::string number = std::to_string(block);
        script += "# block " + number + "\n";
        script += "\n";
        script += "ENGAGE counter = counter + 1\n";
        script += "ENGAGE ratio = ratio + 0.5\n";
        script += "FORCE greeting = \"hello " + number + "\"\n";
        script += "CHECK (counter > 10) FIRELN counter\n";
        script += "CHECKFAIL FIRE greeting\n";
        script += "TELEPORT skip" + number + "\n";
        script += "FIRELN \"never printed\"\n";
        script += "LABEL skip" + number + "\n";
        lines += 10;
    }
    for (; lines < script_lines - 1; ++lines) {
        script += "FIRE \"\"\n";
    }
    script += "NUKE\n";
    return script;
}

std::string change_message(const std::string& uri, int version, const std::string& text) {
    const nlohmann::json message = {{"jsonrpc", "2.0"},
                                    {"method", "textDocument/didChange"},
                                    {"params",
                                     {{"textDocument", {{"uri", uri}, {"version", version}}},
                                      {"contentChanges", {{{"text", text}}}}}}};
    return message.dump();
}

}  // namespace

int main() {
    std::string published;
    tarnix::lsp::server server(
        [&published](const nlohmann::json& message) { published = message.dump(); });
    server.handle_body(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    const std::string uri = "file:///bench/large.tnx";
    const std::string script = large_script();
    server.handle_body(nlohmann::json{
        {"jsonrpc", "2.0"},
        {"method", "textDocument/didOpen"},
        {"params",
         {{"textDocument",
           {{"uri", uri}, {"languageId", "tarnix"}, {"version", 1}, {"text", script}}}}}}
                           .dump());

    std::vector<double> milliseconds;
    for (int run = 0; run < runs; ++run) {
        // Each change edits one line, so every run parses a different text.
        std::string edited = script;
        edited.replace(edited.find("hello"), 5, "hallo" + std::to_string(run));
        const std::string message = change_message(uri, run + 2, edited);
        const auto start = std::chrono::steady_clock::now();
        server.handle_body(message);
        const auto end = std::chrono::steady_clock::now();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf(
        "re-check of a %d-line script (%zu bytes) after didChange: median %.1f ms, "
        "slowest %.1f ms over %d runs\n",
        script_lines, script.size(), milliseconds[milliseconds.size() / 2], milliseconds.back(),
        runs);
    std::printf("last diagnostics: %s\n", published.c_str());
    return 0;
}
