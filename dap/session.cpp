/*
 * Turns protocol messages into calls on one debuggee and its results into responses and events.
 * handle_body checks a message, handle_request gets a body from answer and sends the response, and
 * follow_up then sends the events that must come after it. The script starts once both launch and
 * configurationDone have been served, in either order; from then on the caller runs it by calling
 * run_slice while running() holds. The flags started and terminated, with the debuggee's own mode,
 * decide which requests about the run are accepted. Responses and events draw their numbers from
 * one counter, in the order they are sent.
 */
#include "session.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "tarnix/driver.h"

namespace tarnix::dap {

using nlohmann::json;

namespace {

// A request that cannot be served: answered with success false and this message.
class request_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

constexpr int the_thread = 1;
// These are the references that a scopes answer hands out and a variables request brings back.
// They must differ from each other and from 0, which marks a value with nothing to expand.
constexpr int variables_scope = 1;
constexpr int run_scope = 2;

json capabilities() {
    return {
        {"supportsConfigurationDoneRequest", true},
        {"supportsHitConditionalBreakpoints", true},
        {"supportsEvaluateForHovers", true},
        {"supportsTerminateRequest", true},
    };
}

std::string_view reason_name(stop_reason reason) {
    switch (reason) {
        case stop_reason::entry:
            return "entry";
        case stop_reason::breakpoint:
            return "breakpoint";
        case stop_reason::step:
            return "step";
        case stop_reason::pause:
            return "pause";
        case stop_reason::exception:
            return "exception";
    }
    return "pause";
}

json variable_json(const variable_view& view) {
    return {
        {"name", view.name}, {"value", view.value}, {"type", view.kind}, {"variablesReference", 0}};
}

// Counts nothing but a JSON true: a missing member, the string "true" or the number 1 all give
// false.
bool flag(const json& arguments, const char* name) {
    const auto found = arguments.find(name);
    return found != arguments.end() && found->is_boolean() && found->get<bool>();
}

// A whole number that fits an int; a client's 1e30 or 2.5 is refused, never cast.
int whole_number(const json& value, const char* what) {
    // Large unsigned values must be refused before the signed read below: 18446744073709551615
    // would turn into -1 there and pass the range test.
    if (!value.is_number_integer() ||
        (value.is_number_unsigned() &&
         value.get<std::uint64_t>() > std::numeric_limits<int>::max())) {
        throw request_error(std::string(what) + " must be a whole number");
    }
    const auto number = value.get<std::int64_t>();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        throw request_error(std::string(what) + " must be a whole number");
    }
    return static_cast<int>(number);
}

// Equal spellings need no look at the disk. The error_code overload makes a path that cannot be
// looked up count as a different file instead of throwing.
bool same_file(const std::string& left, const std::string& right) {
    std::error_code error;
    return left == right || std::filesystem::equivalent(left, right, error);
}

std::string file_name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

}  // namespace

session::session(sender send, std::function<bool()> interrupt_wanted)
    : send(std::move(send)), interrupt_wanted(std::move(interrupt_wanted)) {}

void session::handle_body(std::string_view body) {
    // With exceptions switched off, bad JSON comes back as a discarded value, so the client gets a
    // failed response and the session goes on.
    const json message = json::parse(body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        // There is no request to refer to, so respond falls back to request_seq 0 and an empty
        // command.
        respond(json::object(), false, nullptr, "The message is not a JSON object");
        return;
    }
    const auto type = message.find("type");
    // Comparing the JSON value itself also covers a type that is not a string, which is simply
    // unequal.
    if (type == message.end() || *type != "request") {
        respond(message, false, nullptr, "Only requests are understood");
        return;
    }
    handle_request(message);
}

void session::handle_bad_header(std::string_view problem) {
    respond(json::object(), false, nullptr, "A message could not be read: " + std::string(problem));
}

// Sends one response for a request, then lets follow_up act. The body is complete before respond
// is called, so a request_error or JSON error on the way leads to a failure response and not to a
// second one.
void session::handle_request(const json& request) {
    const auto command = request.find("command");
    if (command == request.end() || !command->is_string()) {
        respond(request, false, nullptr, "A request needs a command");
        return;
    }
    const std::string name = command->get<std::string>();
    const auto found = request.find("arguments");
    // Missing or malformed arguments become an empty object, so the handlers can search them
    // without checking their type; a member they require then fails as a bad argument.
    const json arguments = found != request.end() && found->is_object() ? *found : json::object();
    bool answered = false;
    try {
        // disconnect is let through so that a client can leave before it has initialized anything.
        if (!initialized && name != "initialize" && name != "disconnect") {
            throw request_error("The adapter is not initialized yet");
        }
        json body = answer(name, arguments);
        respond(request, true, std::move(body));
        answered = true;
    } catch (const request_error& error) {
        respond(request, false, nullptr, error.what());
    } catch (const json::exception& error) {
        respond(request, false, nullptr, "Bad arguments for " + name + ": " + error.what());
    }
    // A failed launch was answered with an error but still has output and an ending to send.
    if (answered || failed_launch) {
        follow_up(name);
    }
}

// Holds what must not overtake the response: a client sees its launch or pause answered before the
// events that result. Commands such as continue need nothing here, since the next run_slice call
// moves the script.
void session::follow_up(const std::string& command) {
    if (command == "launch") {
        if (failed_launch) {
            // As the command line would print it; then the session ends.
            event("output", {{"category", "stdout"}, {"output", banner(failed_launch->path)}});
            event("output", {{"category", "stderr"}, {"output", failed_launch->report}});
            // Reset so that a later request that fails does not come back into follow_up through
            // this launch.
            failed_launch.reset();
            end_session(1);
        } else if (run && !started && !terminated) {
            // Sent after the launch and not after initialize, so that breakpoints the client sends
            // in reply find a script to be placed in.
            event("initialized", json::object());
            // Starts the script here if configurationDone came before launch; otherwise this does
            // nothing yet.
            start_if_ready();
        }
    } else if (command == "configurationDone") {
        start_if_ready();
    } else if (command == "pause") {
        // A script that already stands still gets no second stopped event, and one at its end is
        // left for the next slice to finish.
        if (running() && run->pause()) {
            report(slice_result::stopped);
        }
    } else if (command == "terminate") {
        // A second terminate is answered but sends no second event. Setting terminated makes
        // running() false, so no further slice runs.
        if (run && !terminated) {
            send_output();
            event("terminated", json::object());
            terminated = true;
        }
    }
}

// Returns the body of a successful response, null when there is none, and throws request_error to
// refuse. It sends nothing itself; events belong in follow_up.
json session::answer(const std::string& command, const json& arguments) {
    if (command == "initialize") {
        if (initialized) {
            throw request_error("The adapter is initialized already");
        }
        initialized = true;
        return capabilities();
    }
    if (command == "launch") {
        return launch(arguments);
    }
    if (command == "configurationDone") {
        configuration_done = true;
        return nullptr;
    }
    if (command == "setBreakpoints") {
        return set_breakpoints(arguments);
    }
    if (command == "setExceptionBreakpoints") {
        return {{"breakpoints", json::array()}};
    }
    if (command == "threads") {
        // The outer pair of braces makes this an array with one thread in it; without it the value
        // would be a plain object.
        return {{"threads", {{{"id", the_thread}, {"name", "script"}}}}};
    }
    if (command == "disconnect") {
        disconnected = true;
        return nullptr;
    }
    if (command == "terminate") {
        if (!run) {
            throw request_error("No script is launched");
        }
        return nullptr;
    }
    if (command == "pause") {
        if (!run || terminated) {
            throw request_error("No script is running");
        }
        return nullptr;
    }
    if (command == "continue") {
        // This only sets the mode. No record runs until run_slice, so the response is out before
        // the script prints anything more.
        stopped_run().resume();
        return {{"allThreadsContinued", true}};
    }
    // Both do the same, as a step is one record whichever name the client uses.
    if (command == "next" || command == "stepIn") {
        stopped_run().step_one();
        return nullptr;
    }
    if (command == "stackTrace") {
        return stack_trace();
    }
    if (command == "scopes") {
        // Called for its check alone: it throws unless the script is stopped.
        stopped_run();
        return {{"scopes",
                 {{{"name", "Variables"},
                   {"variablesReference", variables_scope},
                   {"expensive", false}},
                  {{"name", "Run"}, {"variablesReference", run_scope}, {"expensive", false}}}}};
    }
    if (command == "variables") {
        return variables(arguments);
    }
    if (command == "evaluate") {
        return evaluate(arguments);
    }
    throw request_error("Unknown request " + command);
}

json session::launch(const json& arguments) {
    // terminated covers a launch that failed, which ended the session but left run null.
    if (run || terminated) {
        throw request_error("A script is launched already");
    }
    const auto program = arguments.find("program");
    if (program == arguments.end() || !program->is_string() ||
        program->get_ref<const std::string&>().empty()) {
        throw request_error("launch needs the script's path in \"program\"");
    }
    const std::string path = program->get<std::string>();
    stop_on_entry = flag(arguments, "stopOnEntry");
    no_debug = flag(arguments, "noDebug");
    const launch_options options{flag(arguments, "skipStun")};
    try {
        // If the constructor throws, run stays null, and the other requests go on treating the
        // script as not launched.
        run = std::make_unique<debuggee>(path, options, interrupt_wanted);
    } catch (const script_failure& error) {
        failed_launch = {path, error_report(error.what(), path)};
        std::string message = error.what();
        if (error.file_line() > 0) {
            message += " (" + file_name(path) + ", line " + std::to_string(error.file_line()) + ")";
        }
        throw request_error(message);
    } catch (const std::exception& error) {
        // What the command line reports as the end of everything (a script too large
        // to hold, memory exhausted) ends the session as it ends the command line.
        failed_launch = {path, std::string(error.what()) + "\n"};
        throw request_error(error.what());
    }
    return nullptr;
}

// All arguments are read before the debuggee is touched, so a malformed request leaves the
// breakpoints as they were. A request with neither "breakpoints" nor "lines" counts as an empty
// list and clears them.
json session::set_breakpoints(const json& arguments) {
    std::vector<breakpoint_request> wanted;
    if (const auto listed = arguments.find("breakpoints"); listed != arguments.end()) {
        // get_ref throws a JSON exception if the member is not an array, which handle_request
        // reports as bad arguments.
        for (const json& each : listed->get_ref<const json::array_t&>()) {
            breakpoint_request request{whole_number(each.at("line"), "A breakpoint's line"), {}};
            if (const auto hit = each.find("hitCondition"); hit != each.end() && hit->is_string()) {
                request.hit_condition = hit->get<std::string>();
            }
            wanted.push_back(std::move(request));
        }
    } else if (const auto lines = arguments.find("lines"); lines != arguments.end()) {
        for (const json& line : lines->get_ref<const json::array_t&>()) {
            wanted.push_back({whole_number(line, "A breakpoint's line"), {}});
        }
    }
    const json& source = arguments.at("source");
    const std::string path = source.value("path", "");
    std::vector<breakpoint_answer> answers;
    // Nothing is remembered from a request before the launch; the client has to send it again.
    if (!run) {
        for (const breakpoint_request& request : wanted) {
            answers.push_back({false, request.file_line, "No script is launched yet"});
        }
    } else if (!same_file(path, run->path())) {
        // Breakpoints for another file are refused without replacing those of the launched script.
        for (const breakpoint_request& request : wanted) {
            answers.push_back({false, request.file_line,
                               "Only the launched script " + run->path() + " has breakpoints"});
        }
    } else {
        answers = run->set_breakpoints(wanted);
    }
    json placed = json::array();
    for (const breakpoint_answer& each : answers) {
        // Refused breakpoints get an id too, and setting the same line again gives it a new one.
        json breakpoint = {{"id", next_breakpoint_id++},
                           {"verified", each.verified},
                           {"line", each.file_line},
                           {"source", source}};
        if (!each.message.empty()) {
            breakpoint["message"] = each.message;
        }
        placed.push_back(std::move(breakpoint));
    }
    return {{"breakpoints", std::move(placed)}};
}

// The gate for requests that need a script standing still. started has to be tested as well,
// because a debuggee that was never started also reports that it is not running.
debuggee& session::stopped_run() {
    if (!run || !started || terminated) {
        throw request_error("No script is running");
    }
    if (run->running()) {
        throw request_error("The script is running: pause it first");
    }
    return *run;
}

json session::stack_trace() {
    const debuggee& stopped = stopped_run();
    const record_site site = stopped.current_site();
    const json frame = {
        {"id", 1},
        {"name", site.text},
        {"source", {{"name", file_name(stopped.path())}, {"path", stopped.path()}}},
        {"line", site.file_line},
        {"column", site.column},
    };
    // A script has a single frame, so the total is fixed and the braces make an array of that one
    // frame.
    return {{"stackFrames", {frame}}, {"totalFrames", 1}};
}

json session::variables(const json& arguments) {
    const debuggee& stopped = stopped_run();
    const int reference = whole_number(arguments.at("variablesReference"), "variablesReference");
    json listed = json::array();
    if (reference == variables_scope) {
        for (const variable_view& view : stopped.variables()) {
            listed.push_back(variable_json(view));
        }
    } else if (reference == run_scope) {
        listed.push_back({{"name", "loop counter"},
                          {"value", std::to_string(stopped.loop_counter())},
                          {"type", "SIMPLE"},
                          {"variablesReference", 0}});
        // Three outcomes have to stay apart: no CHECK at or above this place, one that held and
        // one that did not.
        const std::optional<bool> held = stopped.last_check_result();
        listed.push_back({{"name", "last CHECK"},
                          {"value", !held   ? "none above"
                                    : *held ? "held"
                                            : "did not hold"},
                          {"variablesReference", 0}});
    } else {
        throw request_error("No such variables reference");
    }
    return {{"variables", std::move(listed)}};
}

json session::evaluate(const json& arguments) {
    const debuggee& stopped = stopped_run();
    const std::string& expression = arguments.at("expression").get_ref<const std::string&>();
    // The expression is looked up as a variable's name exactly as sent; nothing is calculated, so
    // "A + 1" ends in the error below.
    const std::optional<variable_view> view = stopped.variable(expression);
    if (!view) {
        throw request_error("No variable " + expression + " is declared by this line");
    }
    return {{"result", view->value}, {"type", view->kind}, {"variablesReference", 0}};
}

// Called after launch and after configurationDone, so whichever comes last starts the script. The
// started flag keeps a repeated configurationDone from starting it again.
void session::start_if_ready() {
    if (!run || !configuration_done || started || terminated) {
        return;
    }
    started = true;
    // Goes out before start is called, so it comes ahead of a stop on entry and of everything the
    // script prints.
    event("output", {{"category", "stdout"}, {"output", banner(run->path())}});
    if (no_debug) {
        // Removes what the client placed between launch and start, so the run cannot stop at it.
        run->set_breakpoints({});
    }
    report(run->start(stop_on_entry && !no_debug));
}

bool session::running() const {
    return run && started && !terminated && run->running();
}

void session::run_slice() {
    if (!run || !started || terminated) {
        return;
    }
    try {
        // Run-time errors of the script do not arrive as exceptions here: the debuggee catches
        // them and returns a stop with reason exception.
        report(run->run_slice());
    } catch (const std::exception& error) {
        // Memory ran out while the run went on: it ends there, as the command line's does.
        send_output();
        event("output", {{"category", "stderr"}, {"output", std::string(error.what()) + "\n"}});
        end_session(1);
    }
}

// Tells the client how a slice, start or pause ended. Output goes first, so that what was printed
// before a stop shows up before it; a result of running sends nothing else.
void session::report(slice_result result) {
    send_output();
    if (result == slice_result::stopped) {
        json body = {{"reason", reason_name(run->last_stop())},
                     {"threadId", the_thread},
                     {"allThreadsStopped", true}};
        if (run->last_stop() == stop_reason::exception) {
            body["description"] = run->error_message();
            body["text"] = run->error_message();
        }
        event("stopped", std::move(body));
    } else if (result == slice_result::ended) {
        // The error was already shown in the stopped event; here it is written to stderr as well,
        // before the exit code is sent.
        if (run->exit_status() != 0) {
            event("output", {{"category", "stderr"},
                             {"output", error_report(run->error_message(), run->path())}});
        }
        end_session(run->exit_status());
    }
}

void session::send_output() {
    if (!run) {
        return;
    }
    // Can be empty although something was printed, when the buffer holds just the beginning of a
    // character; those bytes come with a later call.
    std::string printed = run->take_output();
    if (!printed.empty()) {
        event("output", {{"category", "stdout"}, {"output", std::move(printed)}});
    }
}

// Setting terminated at the end makes running() false and keeps run_slice, start_if_ready and a
// later terminate from acting again. The debuggee itself is kept.
void session::end_session(int exit_status) {
    event("exited", {{"exitCode", exit_status}});
    event("terminated", json::object());
    terminated = true;
}

// request may be an empty object or carry members of the wrong type; request_seq then becomes 0
// and command an empty string, so a response can be built for a message that made no sense.
void session::respond(const json& request, bool success, json body, const std::string& message) {
    const auto sequence = request.find("seq");
    const auto command = request.find("command");
    json response = {
        {"seq", next_sequence++},
        {"type", "response"},
        {"request_seq",
         sequence != request.end() && sequence->is_number_integer() ? *sequence : json(0)},
        {"success", success},
        {"command", command != request.end() && command->is_string() ? *command : json("")}};
    // A null body is left out of the response altogether.
    if (!body.is_null()) {
        response["body"] = std::move(body);
    }
    if (!success) {
        response["message"] = message;
        // A failure replaces the body with the error, giving the same text here and in message.
        response["body"] = {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}};
    }
    send(response);
}

void session::event(const std::string& name, json body) {
    send({{"seq", next_sequence++}, {"type", "event"}, {"event", name}, {"body", std::move(body)}});
}

}  // namespace tarnix::dap
