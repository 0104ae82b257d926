// The adapter's side of the protocol: the lifecycle (initialize, launch, configuration,
// restart, disconnect), the dispatch of each request to the debuggee, and the events that
// tell the client what the run did. It is the one place that converts lines and columns
// to the client's counting. Every message goes through the sender it was given.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debuggee.h"
#include "script_loader.h"

namespace tarnix::dap {

class session {
  public:
    using sender = std::function<void(const nlohmann::json& message)>;
    // `interrupt_wanted` says whether a message is waiting to be handled, so that a
    // STUN's wait gives way to it.
    session(sender send, std::function<bool()> interrupt_wanted);

    // One message body as the framing read it; malformed ones get an error response.
    void handle_body(std::string_view body);
    // A message whose header could not be read.
    void handle_bad_header(std::string_view problem);

    // Whether there is work between messages: a script being read, or running.
    bool busy() const;
    // Does a bounded piece of that work (waits a little for the script, or runs a slice
    // of it) and sends what came of it.
    void work();

    // The client disconnected: nothing more is to be read.
    bool finished() const { return disconnected; }

  private:
    struct requested_breakpoint {
        int id;
        breakpoint_request request;
    };

    void handle_request(const nlohmann::json& request);
    // The events a request sets off, once it is answered.
    void follow_up(const std::string& command);
    nlohmann::json answer(const std::string& command, const nlohmann::json& arguments);

    void start_loading(const nlohmann::json& request, const nlohmann::json& configuration);
    void finish_loading();
    void cancel_loading(const std::string& why);
    nlohmann::json set_breakpoints(const nlohmann::json& arguments);
    std::vector<breakpoint_answer> place_breakpoints(
        const std::string& path, const std::vector<requested_breakpoint>& wanted);
    nlohmann::json breakpoint_json(int id, const breakpoint_answer& answer,
                                   const nlohmann::json& source) const;
    nlohmann::json set_exception_breakpoints(const nlohmann::json& arguments);
    nlohmann::json breakpoint_locations(const nlohmann::json& arguments);
    nlohmann::json stack_trace();
    nlohmann::json variables(const nlohmann::json& arguments);
    nlohmann::json evaluate(const nlohmann::json& arguments);
    nlohmann::json exception_info();
    void start_if_ready();
    // Sends the stop, or the end of the run.
    void report(slice_result result);
    void end_session(int exit_status);
    debuggee& stopped_run();

    // The client's counting of lines and columns, from 0 or from 1.
    int client_line(int file_line) const { return file_line - (lines_from_one ? 0 : 1); }
    int client_column(int column) const { return column - (columns_from_one ? 0 : 1); }
    int file_line(int line) const { return line + (lines_from_one ? 0 : 1); }

    void respond(const nlohmann::json& request, bool success, nlohmann::json body,
                 const std::string& message = {});
    void event(const std::string& name, nlohmann::json body);
    void print(const char* category, std::string_view text);

    sender send;
    std::function<bool()> interrupt_wanted;
    int next_sequence = 1;
    int next_breakpoint_id = 1;
    bool initialized = false;
    bool lines_from_one = true;
    bool columns_from_one = true;
    bool configuration_done = false;
    bool started = false;
    bool stop_on_entry = false;
    bool no_debug = false;
    bool stop_on_run_errors = true;
    bool terminated = false;
    bool disconnected = false;
    nlohmann::json configuration;  // the launch's arguments, which a restart may replace
    std::unique_ptr<script_loader> loader;
    nlohmann::json waiting_request;  // the launch or restart answered once the script is read
    std::unique_ptr<debuggee> run;
    // The breakpoints asked for, by the path the client gave: placed when a script of
    // that path is launched, and again when it is restarted.
    std::map<std::string, std::vector<requested_breakpoint>> requested;
};

}  // namespace tarnix::dap
