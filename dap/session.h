// The adapter's side of the protocol: the lifecycle (initialize, launch, configuration,
// disconnect), the dispatch of each request to the debuggee, and the events that tell
// the client what the run did. Every message goes through the sender it was given.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "debuggee.h"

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

    // Whether the script is running, so that run_slice is to be called between messages.
    bool running() const;
    // Runs a slice of the script and sends what came of it.
    void run_slice();

    // The client disconnected: nothing more is to be read.
    bool finished() const { return disconnected; }

  private:
    void handle_request(const nlohmann::json& request);
    // The events a request sets off, once it is answered.
    void follow_up(const std::string& command);
    nlohmann::json answer(const std::string& command, const nlohmann::json& arguments);

    nlohmann::json launch(const nlohmann::json& arguments);
    nlohmann::json set_breakpoints(const nlohmann::json& arguments);
    nlohmann::json stack_trace();
    nlohmann::json variables(const nlohmann::json& arguments);
    nlohmann::json evaluate(const nlohmann::json& arguments);
    void start_if_ready();
    // Sends what the run printed, then the stop, or the end of the run.
    void report(slice_result result);
    void send_output();
    void end_session(int exit_status);
    debuggee& stopped_run();

    void respond(const nlohmann::json& request, bool success, nlohmann::json body,
                 const std::string& message = {});
    void event(const std::string& name, nlohmann::json body);

    sender send;
    std::function<bool()> interrupt_wanted;
    int next_sequence = 1;
    int next_breakpoint_id = 1;
    bool initialized = false;
    bool configuration_done = false;
    bool started = false;
    bool stop_on_entry = false;
    bool no_debug = false;
    bool terminated = false;
    bool disconnected = false;
    std::unique_ptr<debuggee> run;
    struct launch_failure {
        std::string path;
        std::string report;
    };
    std::optional<launch_failure> failed_launch;
};

}  // namespace tarnix::dap
