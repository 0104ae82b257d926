// A session of the debugger driven in-process, for the tests: requests go in as bodies,
// and every message the session sends is kept.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dap/session.h"

namespace tarnix::dap {

using nlohmann::json;

inline const std::string fixtures = TARNIX_DAP_FIXTURES;

class driven_session {
  public:
    driven_session()
        : adapter([this](const json& message) { sent.push_back(message); },
                  [this] { return interrupting; }) {}

    // Sends a request and returns the messages it set off, its response first; the run
    // is carried on until it stops or ends.
    std::vector<json> request(const std::string& command, json arguments = json::object()) {
        const std::size_t before = sent.size();
        post(command, std::move(arguments));
        while (adapter.busy()) {
            adapter.work();
        }
        return {sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()};
    }
    // Hands a request to the session without carrying the run on.
    void post(const std::string& command, json arguments = json::object()) {
        adapter.handle_body(json{{"seq", ++sequence},
                                 {"type", "request"},
                                 {"command", command},
                                 {"arguments", std::move(arguments)}}
                                .dump());
    }
    json response(const std::string& command, json arguments = json::object()) {
        return request(command, std::move(arguments)).front();
    }
    std::vector<json> launched(const std::string& script, json arguments = json::object()) {
        request("initialize", {{"adapterID", "tarnix"}});
        arguments["program"] = fixtures + "/" + script;
        std::vector<json> messages = request("launch", arguments);
        for (json& each : request("configurationDone")) {
            messages.push_back(std::move(each));
        }
        return messages;
    }

    // What the last stop shows: the frame's line, and a variable of the Run scope.
    int line() { return response("stackTrace")["body"]["stackFrames"][0]["line"]; }
    std::string run_variable(const std::string& name) {
        const json listed = response("variables", {{"variablesReference", 2}});
        for (const json& variable : listed["body"]["variables"]) {
            if (variable["name"] == name) {
                return variable["value"];
            }
        }
        return "(none)";
    }

    session adapter;
    std::vector<json> sent;
    int sequence = 0;
    bool interrupting = false;  // what the session's interrupt_wanted answers
};

// The events among `messages`, output events in a row counted as one: how output is cut
// into events is the adapter's affair.
inline std::vector<std::string> events_of(const std::vector<json>& messages) {
    std::vector<std::string> names;
    for (const json& message : messages) {
        if (message["type"] == "event" &&
            (message["event"] != "output" || names.empty() || names.back() != "output")) {
            names.push_back(message["event"]);
        }
    }
    return names;
}

inline std::string printed(const std::vector<json>& messages, const std::string& category) {
    std::string text;
    for (const json& message : messages) {
        if (message["type"] == "event" && message["event"] == "output" &&
            message["body"]["category"] == category) {
            text += message["body"]["output"].get<std::string>();
        }
    }
    return text;
}

}  // namespace tarnix::dap
