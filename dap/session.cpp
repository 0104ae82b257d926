/*
 * Answers the protocol's requests for one script at a time and turns what its run does into
 * events. A message goes from handle_body to handle_request, which gets the response's body from
 * answer and, once that is sent, lets follow_up do what sends events of its own. Launch and
 * restart differ: start_loading keeps the request, and finish_loading or cancel_loading responds
 * to it later. Between messages, work waits for the loader or runs one slice, and report announces
 * a stop or the end. Whether loader and run are set, with the flags started and terminated,
 * decides which requests are accepted.
 */
#include "session.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "tarnix/driver.h"
#include "tarnix/evaluate.h"

namespace tarnix::dap {

using nlohmann::json;

namespace {

// A request that cannot be served: answered with success false and this message.
class request_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

constexpr int the_thread = 1;
// The scopes request hands out these two references and variables() takes them back. They must not
// be 0, which tells the client that a value has nothing to expand.
constexpr int variables_scope = 1;
constexpr int run_scope = 2;
constexpr std::string_view run_errors_filter = "run-errors";
// How long work() waits for a script being read before it looks for messages again, and
// how long a message waits for it: requests are answered in order whenever reading is
// quick, and soon when a file blocks.
constexpr std::chrono::milliseconds reading_patience{10};
constexpr std::chrono::milliseconds reading_head_start{50};

// What is promised here must have its branch in answer() or handle_request(), since a client sends
// requests according to these flags. supportsStepBack, for one, covers both stepBack and
// reverseContinue. The filter's default of true agrees with the debuggee, which stops on run
// errors unless told otherwise.
json capabilities() {
    return {
        {"supportsConfigurationDoneRequest", true},
        {"supportsConditionalBreakpoints", true},
        {"supportsHitConditionalBreakpoints", true},
        {"supportsLogPoints", true},
        {"supportsEvaluateForHovers", true},
        {"supportsTerminateRequest", true},
        {"supportsStepBack", true},
        {"supportsRestartRequest", true},
        {"supportsBreakpointLocationsRequest", true},
        {"supportsExceptionInfoRequest", true},
        {"exceptionBreakpointFilters",
         {{{"filter", run_errors_filter},
           {"label", "Run errors"},
           {"description",
            "Stop where an error ends the run (a TELEPORT to a LABEL that no line declares)"},
           {"default", true}}}},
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

// A field that is missing or not a boolean counts as false and is not an error.
bool flag(const json& arguments, const char* name) {
    const auto found = arguments.find(name);
    return found != arguments.end() && found->is_boolean() && found->get<bool>();
}

// A missing field and one that is not a string both give an empty string, so callers cannot tell
// them apart from a field left empty.
std::string text_field(const json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A whole number that fits an int; a client's 1e30 or 2.5 is refused, never cast.
int whole_number(const json& value, const char* what) {
    // An unsigned value is compared before the conversion below: 18446744073709551615 would become
    // -1 as an int64_t and then pass the range check.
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

bool same_file(const std::string& left, const std::string& right) {
    std::error_code error;
    // Two spellings of one file, or a link to it, still match. Given an error code, equivalent
    // returns false for a path it cannot examine instead of throwing, so such a path counts as
    // another file.
    return left == right || std::filesystem::equivalent(left, right, error);
}

std::string file_name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string program_of(const json& configuration) {
    std::string path = text_field(configuration, "program");
    if (path.empty()) {
        throw request_error("launch needs the script's path in \"program\"");
    }
    return path;
}

}  // namespace

session::session(sender send, std::function<bool()> interrupt_wanted)
    : send(std::move(send)), interrupt_wanted(std::move(interrupt_wanted)) {}

void session::handle_body(std::string_view body) {
    // Parsing without exceptions gives a discarded value for malformed text, which is then
    // answered like any other message that is not an object.
    const json message = json::parse(body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        respond(json::object(), false, nullptr, "The message is not a JSON object");
        return;
    }
    const auto type = message.find("type");
    if (type == message.end() || *type != "request") {
        respond(message, false, nullptr, "Only requests are understood");
        return;
    }
    handle_request(message);
}

void session::handle_bad_header(std::string_view problem) {
    respond(json::object(), false, nullptr, "A message could not be read: " + std::string(problem));
}

void session::handle_request(const json& request) {
    // A script that is ready, or becomes so within the head start, is taken over before this
    // request is looked at. The launch is then answered first, and the request finds the run in
    // place.
    if (loader && loader->wait_for(reading_head_start)) {
        finish_loading();
    }
    const auto command = request.find("command");
    if (command == request.end() || !command->is_string()) {
        respond(request, false, nullptr, "A request needs a command");
        return;
    }
    const std::string name = command->get<std::string>();
    const auto found = request.find("arguments");
    // Missing arguments become an empty object, so that fields can be looked up without a check. A
    // required field read with at() then throws a json::exception, which is answered below as bad
    // arguments.
    const json arguments = found != request.end() && found->is_object() ? *found : json::object();
    // The follow-up runs outside the try block: an exception thrown there must not produce a
    // second response to a request that already has one.
    bool answered = false;
    try {
        if (!initialized && name != "initialize" && name != "disconnect") {
            throw request_error("The adapter is not initialized yet");
        }
        if (name == "launch") {
            // The loader is tested as well as the run, since between a launch or restart and the
            // end of reading there is a loader and no run.
            if (run || loader || terminated) {
                throw request_error("A script is launched already");
            }
            start_loading(request, arguments);
            return;  // answered once the script is read
        }
        if (name == "restart") {
            // A restart whose script is still being read has already dropped the old run, so
            // another restart is refused until the reading is done.
            if (!run || terminated) {
                throw request_error("No script is running");
            }
            // A restart may carry a new launch configuration in an "arguments" object within its
            // own arguments; without one, the configuration of the latest launch or restart is
            // used again.
            const auto changed = arguments.find("arguments");
            start_loading(request, changed != arguments.end() && changed->is_object()
                                       ? *changed
                                       : configuration);
            return;
        }
        json body = answer(name, arguments);
        respond(request, true, std::move(body));
        answered = true;
    } catch (const request_error& error) {
        respond(request, false, nullptr, error.what());
    } catch (const json::exception& error) {
        respond(request, false, nullptr, "Bad arguments for " + name + ": " + error.what());
    }
    if (answered) {
        follow_up(name);
    }
}

// Does the part of a command that sends events, which have to come after its response: for
// stepBack the client first reads the success and then the stopped event. It is called only if
// answer() returned normally, so the checks made there hold here.
void session::follow_up(const std::string& command) {
    if (command == "configurationDone") {
        start_if_ready();
    } else if (command == "pause") {
        // A pause accepted while the script is being read, or when the run is already stopped,
        // does nothing here. When pause() returns false the run is at its end, and the next slice
        // reports that instead of a stop.
        if (run && started && run->running() && run->pause()) {
            report(slice_result::stopped);
        }
    } else if (command == "stepBack") {
        report(run->step_back());
    } else if (command == "terminate") {
        // Ending a launch that is still being read refuses the waiting request first, so that it
        // does not stay unanswered. With a run, the bytes it held back go out before the
        // terminated event.
        if (loader) {
            cancel_loading("The launch was ended before the script was read");
        } else if (run) {
            run->flush_output();
        }
        event("terminated", json::object());
        terminated = true;
    }
}

// Carries out a request and returns the response's body, null for none; a refusal is thrown as a
// request_error. Commands that move the run forward, and reverseContinue, merely set it going
// here, and work() then runs it in slices. Launch and restart do not get this far, as
// handle_request takes them out before.
json session::answer(const std::string& command, const json& arguments) {
    if (command == "initialize") {
        if (initialized) {
            throw request_error("The adapter is initialized already");
        }
        initialized = true;
        lines_from_one = arguments.value("linesStartAt1", true);
        columns_from_one = arguments.value("columnsStartAt1", true);
        return capabilities();
    }
    if (command == "configurationDone") {
        configuration_done = true;
        return nullptr;
    }
    if (command == "setBreakpoints") {
        return set_breakpoints(arguments);
    }
    if (command == "setExceptionBreakpoints") {
        return set_exception_breakpoints(arguments);
    }
    if (command == "breakpointLocations") {
        return breakpoint_locations(arguments);
    }
    if (command == "threads") {
        return {{"threads", {{{"id", the_thread}, {"name", "script"}}}}};
    }
    if (command == "disconnect") {
        // The waiting launch or restart gets its refusal before the disconnect itself is answered.
        // The run is flushed here, ahead of the response, because nothing follows it up
        // afterwards.
        if (loader) {
            cancel_loading("The session ended before the script was read");
        } else if (run) {
            run->flush_output();
        }
        disconnected = true;
        return nullptr;
    }
    if (command == "terminate" || command == "pause") {
        // Both commands are accepted while the script is still being read, when there is a loader
        // but no run yet; follow_up() then acts on what it finds.
        if ((!run && !loader) || terminated) {
            throw request_error(command == "pause" ? "No script is running"
                                                   : "No script is launched");
        }
        return nullptr;
    }
    if (command == "continue") {
        stopped_run().resume();
        return {{"allThreadsContinued", true}};
    }
    if (command == "next" || command == "stepIn") {
        stopped_run().step_one();
        return nullptr;
    }
    if (command == "stepOut") {
        stopped_run().step_out();
        return nullptr;
    }
    if (command == "stepBack") {
        // Called for its checks alone: it throws, and so refuses the request, unless the run
        // stands at a stop.
        stopped_run();  // steps in follow_up, once answered
        return nullptr;
    }
    if (command == "reverseContinue") {
        stopped_run().reverse_resume();
        return nullptr;
    }
    if (command == "stackTrace") {
        return stack_trace();
    }
    if (command == "scopes") {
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
    if (command == "exceptionInfo") {
        return exception_info();
    }
    throw request_error("Unknown request " + command);
}

// Begins reading a script for a launch or a restart and returns at once. The path is checked
// before anything changes, so a restart with a bad configuration is refused while the old run
// stays as it was.
void session::start_loading(const json& request, const json& arguments) {
    const std::string path = program_of(arguments);
    configuration = arguments;
    stop_on_entry = flag(arguments, "stopOnEntry");
    no_debug = flag(arguments, "noDebug");
    if (run) {
        run->flush_output();  // a restart: the old run's last bytes go out first
        run.reset();
        // Cleared so that start_if_ready() will start the new run.
        started = false;
    }
    loader = std::make_unique<script_loader>(path);
    // Kept whole, because the later response needs its seq and command, and finish_loading() tells
    // a restart from a launch by it.
    waiting_request = request;
}

void session::cancel_loading(const std::string& why) {
    loader.reset();  // its thread goes on alone, and what it reads is dropped
    // The launch or restart held back by start_loading() gets its one response here, as
    // finish_loading() will not be reached for it.
    respond(waiting_request, false, nullptr, why);
}

// Takes over a script that has been read, so wait_for() must have returned true before. A failed
// read refuses the waiting request and ends the session with status 1. Otherwise the run is made,
// the request is answered, and breakpoints asked for earlier are placed before the run can start.
void session::finish_loading() {
    const bool restarting = waiting_request.value("command", "") == "restart";
    // Cannot throw here: start_loading() took the path from the same configuration before storing
    // it.
    const std::string path = program_of(configuration);
    parsed_script script;
    std::optional<std::string> report;  // of a script that cannot run, as the CLI's
    try {
        script = loader->take();
    } catch (const script_failure& error) {
        report = error_report(error.what(), path);
        std::string message = error.what();
        if (error.file_line() > 0) {
            message += " (" + file_name(path) + ", line " + std::to_string(error.file_line()) + ")";
        }
        respond(waiting_request, false, nullptr, message);
    } catch (const std::exception& error) {
        // What the command line reports as the end of everything (a script too large
        // to hold, memory exhausted) ends the session as it ends the command line.
        report = std::string(error.what()) + "\n";
        respond(waiting_request, false, nullptr, error.what());
    }
    // Dropped on both paths, since take() has emptied it and busy() would otherwise keep asking
    // for work on it.
    loader.reset();
    if (report) {
        // As the command line would print it; then the session ends.
        print("stdout", banner(path));
        print("stderr", *report);
        end_session(1);
        return;
    }
    // The output and log callbacks capture this session, which owns the run, so the session must
    // stay where it is for as long as the run exists.
    run = std::make_unique<debuggee>(
        path, std::move(script), launch_options{flag(configuration, "skipStun")},
        debuggee_outlets{[this](std::string_view text) { print("stdout", text); },
                         [this](const std::string& line) { print("console", line); },
                         interrupt_wanted});
    // A new debuggee starts with its own default, so the choice made by an earlier
    // setExceptionBreakpoints request has to be passed on again, after a restart as well.
    run->stop_on_run_errors(stop_on_run_errors);
    respond(waiting_request, true, nullptr);
    // Breakpoints asked for before the script was read are placed now.
    for (const auto& [source, wanted] : requested) {
        // The answers come in the order of `wanted`, so index i pairs each with the id the client
        // was given when it asked; the changed event updates that same breakpoint.
        const std::vector<breakpoint_answer> answers = place_breakpoints(source, wanted);
        for (std::size_t i = 0; i < answers.size(); ++i) {
            event("breakpoint",
                  {{"reason", "changed"},
                   {"breakpoint", breakpoint_json(wanted[i].id, answers[i], {{"path", source}})}});
        }
    }
    // After a restart the client has normally been through its configuration, so the run starts
    // without waiting for another configurationDone. After a launch, the initialized event asks
    // the client to send its breakpoints and then configurationDone.
    if (restarting) {
        start_if_ready();
    } else {
        event("initialized", json::object());
    }
}

// Returns one answer per wanted breakpoint, in the same order. If the run cannot take them, all
// get the same refusal and keep the line they were asked for. The first test must stay first,
// because the next one reads the run's path.
std::vector<breakpoint_answer> session::place_breakpoints(
    const std::string& path, const std::vector<requested_breakpoint>& wanted) {
    std::vector<breakpoint_request> requests;
    requests.reserve(wanted.size());
    for (const requested_breakpoint& each : wanted) {
        requests.push_back(each.request);
    }
    std::string refusal;
    if (!run) {
        refusal = "Placed once the script is launched and read";
    } else if (!same_file(path, run->path())) {
        refusal = "Only the launched script " + run->path() + " has breakpoints";
    } else if (no_debug) {
        refusal = "The script runs without debugging";
    } else {
        return run->set_breakpoints(requests);
    }
    std::vector<breakpoint_answer> answers;
    answers.reserve(requests.size());
    for (const breakpoint_request& request : requests) {
        answers.push_back({false, request.file_line, refusal});
    }
    return answers;
}

json session::breakpoint_json(int id, const breakpoint_answer& answer, const json& source) const {
    json breakpoint = {{"id", id},
                       {"verified", answer.verified},
                       {"line", client_line(answer.file_line)},
                       {"source", source}};
    if (!answer.message.empty()) {
        breakpoint["message"] = answer.message;
    }
    return breakpoint;
}

// Replaces what was asked for in one source, so a request that lists nothing clears it. Each
// breakpoint gets a fresh id, even if it was asked for before. The "lines" form gives bare line
// numbers and is read only when "breakpoints" is absent.
json session::set_breakpoints(const json& arguments) {
    std::vector<requested_breakpoint> wanted;
    if (const auto listed = arguments.find("breakpoints"); listed != arguments.end()) {
        for (const json& each : listed->get_ref<const json::array_t&>()) {
            wanted.push_back({next_breakpoint_id++,
                              {file_line(whole_number(each.at("line"), "A breakpoint's line")),
                               text_field(each, "condition"), text_field(each, "hitCondition"),
                               text_field(each, "logMessage")}});
        }
    } else if (const auto lines = arguments.find("lines"); lines != arguments.end()) {
        for (const json& line : lines->get_ref<const json::array_t&>()) {
            breakpoint_request request;
            request.file_line = file_line(whole_number(line, "A breakpoint's line"));
            wanted.push_back({next_breakpoint_id++, std::move(request)});
        }
    }
    // Read after the list and before anything is stored, so that a request with a bad line or no
    // source leaves the earlier breakpoints in place.
    const json& source = arguments.at("source");
    const std::string path = text_field(source, "path");
    // Kept whatever the answer is: finish_loading() places these again when a script has been
    // read, both for a first launch and for a restart.
    requested[path] = wanted;
    const std::vector<breakpoint_answer> answers = place_breakpoints(path, wanted);
    json placed = json::array();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        placed.push_back(breakpoint_json(wanted[i].id, answers[i], source));
    }
    return {{"breakpoints", std::move(placed)}};
}

// Collects the filters of both forms, plain names first and then those in filterOptions, and
// answers them in that order.
json session::set_exception_breakpoints(const json& arguments) {
    std::vector<std::string> filters;
    if (const auto listed = arguments.find("filters"); listed != arguments.end()) {
        for (const json& filter : listed->get_ref<const json::array_t&>()) {
            filters.push_back(filter.get<std::string>());
        }
    }
    if (const auto options = arguments.find("filterOptions"); options != arguments.end()) {
        for (const json& option : options->get_ref<const json::array_t&>()) {
            filters.push_back(option.at("filterId").get<std::string>());
        }
    }
    json answers = json::array();
    // The request states the whole choice, so an empty list turns the stop off. With the filters
    // "run-errors" and "other" the flag ends up true, and the answers are verified and not
    // verified.
    stop_on_run_errors = false;
    for (const std::string& filter : filters) {
        const bool known = filter == run_errors_filter;
        stop_on_run_errors = stop_on_run_errors || known;
        json answer = {{"verified", known}};
        if (!known) {
            answer["message"] = "The only filter is " + std::string(run_errors_filter);
        }
        answers.push_back(std::move(answer));
    }
    if (run) {
        run->stop_on_run_errors(stop_on_run_errors);
    }
    return {{"breakpoints", std::move(answers)}};
}

json session::breakpoint_locations(const json& arguments) {
    const std::string path = text_field(arguments.at("source"), "path");
    const int first = file_line(whole_number(arguments.at("line"), "line"));
    const auto end = arguments.find("endLine");
    // Without an endLine the range is the one line asked about.
    const int last = end != arguments.end() ? file_line(whole_number(*end, "endLine")) : first;
    json locations = json::array();
    // Before the script is read, or for another file, the list stays empty and the request still
    // succeeds.
    if (run && same_file(path, run->path())) {
        for (const record_site& site : run->breakpoint_locations(first, last)) {
            locations.push_back(
                {{"line", client_line(site.file_line)}, {"column", client_column(site.column)}});
        }
    }
    return {{"breakpoints", std::move(locations)}};
}

// The gate for requests that inspect a stopped run or move it from a stop. It throws before the
// start, after the end and while the run is going, so callers can use the reference without
// further checks. Pause and terminate do without it, as they have to work on a running script.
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
        {"line", client_line(site.file_line)},
        {"column", client_column(site.column)},
    };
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
        listed.push_back({{"name", loop_counter_name},
                          {"value", std::to_string(stopped.loop_counter())},
                          {"type", "SIMPLE"},
                          {"variablesReference", 0}});
        // Three outcomes: no value when no CHECK stands at or above the current line, otherwise
        // whether the last one held.
        const std::optional<bool> held = stopped.last_check_result();
        listed.push_back({{"name", "last CHECK"},
                          {"value", !held   ? "none above"
                                    : *held ? "held"
                                            : "did not hold"},
                          {"variablesReference", 0}});
        listed.push_back({{"name", "bytes printed"},
                          {"value", std::to_string(stopped.bytes_printed())},
                          {"variablesReference", 0}});
        listed.push_back({{"name", "commands run"},
                          {"value", std::to_string(stopped.records_run())},
                          {"variablesReference", 0}});
    } else {
        // Reached for 0 too, the reference that plain values carry.
        throw request_error("No such variables reference");
    }
    return {{"variables", std::move(listed)}};
}

json session::evaluate(const json& arguments) {
    const debuggee& stopped = stopped_run();
    const std::string& expression = arguments.at("expression").get_ref<const std::string&>();
    const evaluated answer = stopped.evaluate(expression);
    // Text that cannot be evaluated makes the request fail with the reason as its message, so no
    // result is sent for it.
    if (!answer.error.empty()) {
        throw request_error(answer.error);
    }
    json body = {{"result", answer.result}, {"variablesReference", 0}};
    // A condition has a result such as "holds" but no type, and the field is then left out.
    if (!answer.type.empty()) {
        body["type"] = answer.type;
    }
    return body;
}

json session::exception_info() {
    const debuggee& stopped = stopped_run();
    // A recorded error is not enough: the latest stop must be the one made for it. After stepping
    // back from the error, for example, the reason is no longer exception.
    if (stopped.last_stop() != stop_reason::exception || !stopped.run_error()) {
        throw request_error("The run is not stopped at a run error");
    }
    std::string report = error_report(stopped.run_error()->message, stopped.path());
    report.pop_back();  // its newline
    return {{"exceptionId", "run error"},
            {"description", stopped.run_error()->tool_message()},
            {"breakMode", "always"},
            {"details", {{"message", std::move(report)}, {"typeName", "run error"}}}};
}

// Starts the run once, when the script is read and the client has finished configuring. It is
// called after configurationDone and at the end of a restart's loading; called too early or again,
// it does nothing.
void session::start_if_ready() {
    if (!run || !configuration_done || started || terminated) {
        return;
    }
    started = true;
    if (no_debug) {
        run->set_breakpoints({});
    }
    // The start can itself end in a stop or the end of the run, which is reported here. If it
    // returns running, nothing is sent and work() carries on.
    report(run->start(stop_on_entry && !no_debug));
}

// Tells the message loop whether to call work(). It is false while the run is stopped, so that the
// loop waits for the next message instead of spinning.
bool session::busy() const {
    return loader || (run && started && !terminated && run->running());
}

void session::work() {
    // Loading comes first, since there is no run yet while a loader exists. One call does one
    // bounded wait or one slice, which lets messages be read in between.
    if (loader) {
        if (loader->wait_for(reading_patience)) {
            finish_loading();
        }
        return;
    }
    if (!busy()) {
        return;
    }
    try {
        report(run->run_slice());
    } catch (const std::exception& error) {
        // Memory ran out while the run went on: it ends there, as the command line's does.
        run->flush_output();
        print("stderr", std::string(error.what()) + "\n");
        end_session(1);
    }
}

// Turns the result of a slice, a start or a step back into events. A result of running sends
// nothing, as more slices will follow.
void session::report(slice_result result) {
    if (result == slice_result::stopped) {
        json body = {{"reason", reason_name(run->last_stop())},
                     {"threadId", the_thread},
                     {"allThreadsStopped", true}};
        // run_error() is set whenever the stop is an exception, so it can be read here without a
        // test.
        if (run->last_stop() == stop_reason::exception) {
            body["description"] = "Paused on a run error";
            body["text"] = run->run_error()->tool_message();
        }
        event("stopped", std::move(body));
    } else if (result == slice_result::ended) {
        // Flushed before anything else is sent, so that the script's last bytes come ahead of the
        // error report, the note on breakpoints and the exit.
        run->flush_output();
        if (run->run_error()) {
            print("stderr", error_report(run->run_error()->message, run->path()));
        }
        if (!no_debug) {
            const std::vector<std::string> unstopped = run->unstopped_breakpoints();
            if (!unstopped.empty()) {
                std::string note = "The run ended without stopping at these breakpoints:\n";
                for (const std::string& line : unstopped) {
                    note += "  " + line + "\n";
                }
                print("console", note);
            }
        }
        end_session(run->exit_status());
    }
}

// Sends the exit status and then the end of the debugging. Setting terminated makes busy() false
// once no loader is left and refuses further work on the run, while a disconnect is still
// answered.
void session::end_session(int exit_status) {
    event("exited", {{"exitCode", exit_status}});
    event("terminated", json::object());
    terminated = true;
}

// Sends the one response to a request, which may be malformed: without a usable seq or command it
// is answered with 0 and an empty name. The counter is shared with event(), so messages are
// numbered in the order they are sent.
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
    if (!body.is_null()) {
        response["body"] = std::move(body);
    }
    if (!success) {
        response["message"] = message;
        // A failure carries its text twice, as the short message and as the error in the body,
        // which replaces any body passed in; showUser asks the client to display it.
        response["body"] = {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}};
    }
    send(response);
}

void session::event(const std::string& name, json body) {
    send({{"seq", next_sequence++}, {"type", "event"}, {"event", name}, {"body", std::move(body)}});
}

void session::print(const char* category, std::string_view text) {
    event("output", {{"category", category}, {"output", text}});
}

}  // namespace tarnix::dap
