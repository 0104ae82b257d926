/*
 * Reads the JSON of editor requests into the server's own types, under two policies. Params that a
 * request cannot do without throw when they are malformed, while settings are read leniently: a
 * bad entry is skipped and described in `problems`, and the rest still applies. Strings of a
 * document's size are not copied: uri_of and content_changes hand out references and pointers into
 * the JSON, which must therefore outlive their results.
 */
#include "lsp/from_proto.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace tarnix::lsp::from_proto {

using nlohmann::json;

namespace {

// A line or character of a position: a whole number from 0, where anything beyond the
// int range lies past every document's end anyway.
int position_number(const json& number) {
    // Tested first because a number above the signed 64-bit range would turn negative if read as
    // signed. 3000000000 becomes 2147483647 here.
    if (number.is_number_unsigned()) {
        return static_cast<int>(
            std::min<std::uint64_t>(number.get<std::uint64_t>(), std::numeric_limits<int>::max()));
    }
    // The type is tested before the value is read, so 1.5, a string or null is refused without
    // being converted.
    if (!number.is_number_integer() || number.get<std::int64_t>() < 0) {
        throw invalid_params_error("Invalid params: a position is two whole numbers from 0");
    }
    return static_cast<int>(
        std::min<std::int64_t>(number.get<std::int64_t>(), std::numeric_limits<int>::max()));
}

position read_position(const json& at) {
    return {position_number(at.at("line")), position_number(at.at("character"))};
}

range read_range(const json& given) {
    return {read_position(given.at("start")), read_position(given.at("end"))};
}

}  // namespace

// The reference points into `params`. A uri that is not a string makes get_ref throw.
const std::string& uri_of(const json& params) {
    return params.at("textDocument").at("uri").get_ref<const std::string&>();
}

position position_of(const json& params) {
    return read_position(params.at("position"));
}

range range_of(const json& params) {
    return read_range(params.at("range"));
}

std::optional<std::int64_t> version_of(const json& text_document) {
    const auto version = text_document.find("version");
    // A null version or one with a fraction counts as none, the same as a missing one.
    if (version == text_document.end() || !version->is_number_integer()) {
        return std::nullopt;
    }
    return version->get<std::int64_t>();
}

std::vector<content_change> content_changes(const json& params, const std::string* last_text) {
    const json& changes = params.at("contentChanges");
    if (!changes.is_array() || changes.empty()) {
        throw invalid_params_error("contentChanges holds no change");
    }
    std::vector<content_change> read;
    read.reserve(changes.size());
    for (const json& each : changes) {
        content_change change;
        // A change without a range leaves `replaced` empty and so stands for the whole text.
        if (const auto given = each.find("range"); given != each.end()) {
            change.replaced = read_range(*given);
        }
        // Each change must hold a string here, the last one included, since `last_text` takes its
        // place only after the loop.
        change.text = &each.at("text").get_ref<const std::string&>();
        read.push_back(change);
    }
    if (last_text != nullptr) {
        // back() exists because an empty list was refused above. `last_text` is pointed to, not
        // copied, and must live as long as the result.
        read.back().text = last_text;
    }
    return read;
}

read_settings settings_of(const json& options, const std::string& where) {
    read_settings read;
    if (!options.is_object()) {
        // Options that are no object, such as null, leave the defaults and are not reported as a
        // problem.
        return read;
    }
    if (const auto names = options.find("disable"); names != options.end()) {
        if (!names->is_array()) {
            read.problems.push_back(where + ".disable ignored: it must be a list of names");
        } else {
            for (const json& name : *names) {
                // Names are judged one by one: a wrong one is reported and the others still take
                // effect. The string test must come first, as get_ref throws for another type.
                if (name.is_string() &&
                    is_finding_that_may_be_left_out(name.get_ref<const std::string&>())) {
                    read.settings.checks.disabled.push_back(name.get<std::string>());
                } else {
                    read.problems.push_back(where + ".disable: no warning is named " + name.dump());
                }
            }
        }
    }
    if (const auto hints = options.find("inlayHints"); hints != options.end()) {
        const auto values = hints->is_object() ? hints->find("values") : hints->end();
        // An object without "values" is accepted silently and leaves value_hints at its default,
        // true.
        if (!hints->is_object() || (values != hints->end() && !values->is_boolean())) {
            read.problems.push_back(where +
                                    ".inlayHints ignored: it must be {\"values\": true or false}");
        } else if (values != hints->end()) {
            read.settings.value_hints = values->get<bool>();
        }
    }
    return read;
}

bool refreshes_inlay_hints(const json& initialize_params) {
    const json::json_pointer support("/capabilities/workspace/inlayHint/refreshSupport");
    // contains() checks the whole path, so at() cannot fail on a missing level. Only the boolean
    // true counts, not the string "true".
    return initialize_params.contains(support) && initialize_params.at(support) == true;
}

// A missing command and one that is not a string both give none, without a report.
std::optional<std::string> line_ends_command_of(const json& options) {
    if (!options.is_object()) {
        return std::nullopt;
    }
    const auto command = options.find("lfLineEndsCommand");
    if (command == options.end() || !command->is_string()) {
        return std::nullopt;
    }
    return command->get<std::string>();
}

}  // namespace tarnix::lsp::from_proto
