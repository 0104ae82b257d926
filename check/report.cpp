#include "report.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace tarnix::check {

using nlohmann::json;

namespace {

place place_of(const analysis& result, std::uint32_t offset) {
    const int line = result.file_line_of(offset);
    return {line, static_cast<int>(offset - result.line_start(line)) + 1};
}

// The 1-based column of `offset` counted in code points of UTF-8; a byte that starts
// no character counts as one.
int code_point_column(const analysis& result, std::uint32_t offset) {
    const int line = result.file_line_of(offset);
    const std::string_view before =
        result.text().substr(result.line_start(line), offset - result.line_start(line));
    int column = 1;
    for (const char c : before) {
        // Continuation bytes 10xxxxxx belong to the character before them.
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
            ++column;
        }
    }
    return column;
}

// "hint" is no word of the compilers' lines, nor a level of SARIF: it shows as a note.
std::string_view shown_severity(severity level) {
    return level == severity::hint ? "note" : severity_name(level);
}

// A relative path as a URI reference: every byte outside the unreserved ones and "/"
// percent-encoded.
std::string uri_of(std::string_view path) {
    constexpr char hex[] = "0123456789ABCDEF";
    std::string uri;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                           c == '~' || c == '/';
        if (plain) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(hex[byte >> 4]);
            uri.push_back(hex[byte & 0xf]);
        }
    }
    return uri;
}

json place_json(const place& at) {
    return {{"line", at.line}, {"column", at.column}};
}

std::string dump(const json& document) {
    // A script's bytes need not be UTF-8: what is not is replaced, never a failure.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

checked_file locate(std::string path, const analysis& result) {
    checked_file file{std::move(path), {}};
    for (const finding& each : result.findings()) {
        located_finding located{each,
                                place_of(result, each.span.begin),
                                place_of(result, each.span.end),
                                {},
                                {},
                                code_point_column(result, each.span.begin),
                                code_point_column(result, each.span.end)};
        if (each.related) {
            located.related = place_of(result, each.related->span.begin);
        }
        if (each.fix) {
            for (const text_edit& edit : each.fix->edits) {
                located.fix.push_back(
                    {place_of(result, edit.range.begin), place_of(result, edit.range.end)});
            }
        }
        file.findings.push_back(std::move(located));
    }
    return file;
}

std::string gcc_lines(const std::vector<checked_file>& files) {
    std::string lines;
    for (const checked_file& file : files) {
        for (const located_finding& each : file.findings) {
            lines.append(file.path)
                .append(":")
                .append(std::to_string(each.start.line))
                .append(":")
                .append(std::to_string(each.start.column))
                .append(": ")
                .append(shown_severity(each.found.level))
                .append(": ");
            // One finding, one line: a carriage return or newline in a message (a
            // command word that holds one) would break it in two.
            for (const char c : each.found.message) {
                lines.append(c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c));
            }
            lines.append(" [").append(each.found.name).append("]\n");
        }
    }
    return lines;
}

std::string json_report(const std::vector<checked_file>& files) {
    json findings = json::array();
    for (const checked_file& file : files) {
        for (const located_finding& each : file.findings) {
            json item = {
                {"file", file.path},           {"start", place_json(each.start)},
                {"end", place_json(each.end)}, {"severity", severity_name(each.found.level)},
                {"name", each.found.name},     {"message", each.found.message}};
            if (each.found.related) {
                item["related"] = {{"start", place_json(each.related)},
                                   {"message", each.found.related->message}};
            }
            if (each.found.fix) {
                json edits = json::array();
                for (std::size_t i = 0; i < each.fix.size(); ++i) {
                    edits.push_back({{"start", place_json(each.fix[i].start)},
                                     {"end", place_json(each.fix[i].end)},
                                     {"replacement", each.found.fix->edits[i].replacement}});
                }
                item["fix"] = {{"title", each.found.fix->title}, {"edits", std::move(edits)}};
            }
            findings.push_back(std::move(item));
        }
    }
    return dump({{"findings", std::move(findings)}});
}

std::string sarif_report(const std::vector<checked_file>& files, std::string_view version) {
    json rules = json::array();
    std::vector<std::string_view> rule_names;
    for (const finding_rule& rule : finding_rules()) {
        rule_names.push_back(rule.name);
        rules.push_back({{"id", rule.name},
                         {"shortDescription", {{"text", rule.explanation}}},
                         {"help", {{"text", rule.explanation}}},
                         {"defaultConfiguration", {{"level", shown_severity(rule.level)}}}});
    }
    json results = json::array();
    for (const checked_file& file : files) {
        const json artifact = {{"uri", uri_of(file.path)}};
        for (const located_finding& each : file.findings) {
            const auto rule = std::find(rule_names.begin(), rule_names.end(), each.found.name);
            json region = {{"startLine", each.start.line},
                           {"startColumn", each.start_code_point},
                           {"endLine", each.end.line},
                           {"endColumn", each.end_code_point}};
            json result = {{"ruleId", each.found.name},
                           {"ruleIndex", rule - rule_names.begin()},
                           {"level", shown_severity(each.found.level)},
                           {"message", {{"text", each.found.message}}},
                           {"locations",
                            {{{"physicalLocation",
                               {{"artifactLocation", artifact}, {"region", std::move(region)}}}}}}};
            if (each.found.related) {
                result["relatedLocations"] = {{{"id", 0},
                                               {"message", {{"text", each.found.related->message}}},
                                               {"physicalLocation",
                                                {{"artifactLocation", artifact},
                                                 {"region", {{"startLine", each.related.line}}}}}}};
            }
            results.push_back(std::move(result));
        }
    }
    const json driver = {
        {"name", "tarnix-check"}, {"version", version}, {"rules", std::move(rules)}};
    return dump({{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                 {"version", "2.1.0"},
                 {"runs",
                  {{{"tool", {{"driver", driver}}},
                    {"columnKind", "unicodeCodePoints"},
                    {"results", std::move(results)}}}}});
}

}  // namespace tarnix::check
