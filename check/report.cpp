/*
 * Turns the findings of an analysis into line and column positions and renders them as
 * compiler-style lines, a JSON document or a SARIF log. locate has to come first, once per file,
 * since it alone has the analysis that maps offsets to lines; the three writers work from the
 * checked_file values it returns. Two kinds of column travel side by side: byte columns, which the
 * lines and the JSON show, and code point columns, which SARIF gets. Both JSON formats leave
 * through dump, which settles how bytes that are not UTF-8 come out.
 */
#include "report.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tarnix/terminal_text.h"
#include "tarnix/utf8.h"

namespace tarnix::check {

using nlohmann::json;

namespace {

// Lines and columns count from 1, and the column counts bytes: offset 14 on a line that starts at
// offset 10 is column 5.
place place_of(const analysis& result, std::uint32_t offset) {
    const int line = result.file_line_of(offset);
    return {line, static_cast<int>(offset - result.line_start(line)) + 1};
}

// The 1-based column of `offset` counted in code points, as SARIF counts them: each
// invalid subsequence of UTF-8 is one U+FFFD, as a viewer decodes it.
int code_point_column(const analysis& result, std::uint32_t offset) {
    const int line = result.file_line_of(offset);
    // Only the part of the line before the offset is counted. After a single "é", two bytes in
    // UTF-8, the byte column is 3 but this gives 2.
    return 1 + static_cast<int>(code_points_before(result.file_line_text(line),
                                                   offset - result.line_start(line)));
}

// "hint" is no word of the compilers' lines, nor a level of SARIF: it shows as a note.
std::string_view shown_severity(severity level) {
    // json_report calls severity_name directly instead, so a hint keeps its own name there.
    return level == severity::hint ? "note" : severity_name(level);
}

constexpr char hex_digits[] = "0123456789ABCDEF";

// The parameter is unsigned so that the shift gives an index from 0 to 15; a negative char would
// index before the table. Byte 0xE9 appends "E9".
void append_hex(std::string& text, unsigned char byte) {
    text.push_back(hex_digits[byte >> 4]);
    text.push_back(hex_digits[byte & 0xf]);
}

// A path as a URI's path: every byte outside the unreserved ones and "/" percent-encoded,
// and ":" too where it could be taken for a scheme's end (in a relative reference).
std::string uri_of(std::string_view path, bool keep_colons = false) {
    std::string uri;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // "%" is not among the plain characters, so one in a file name becomes "%25" and decodes
        // back to itself. Without keep_colons, "a b:c" becomes "a%20b%3Ac".
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                           c == '~' || c == '/' || (keep_colons && c == ':');
        if (plain) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            append_hex(uri, byte);
        }
    }
    return uri;
}

// An absolute path as a file URI: file:///home/… on POSIX, file:///C:/… on Windows.
std::string file_uri(const std::filesystem::path& absolute) {
    // generic_string gives forward slashes on Windows too. A path such as C:/x has no leading
    // slash, so the prefix brings the third one.
    const std::string path = absolute.generic_string();
    return (path.starts_with('/') ? "file://" : "file:///") + uri_of(path, true);
}

// The base that SARIF's relative paths start from, which the run maps to the current
// directory.
constexpr std::string_view source_root = "%SRCROOT%";

// Where a file is, for SARIF: inside the current directory a path relative to it, from
// the base source_root; anywhere else a file URI. Standard input has no place, only its
// name.
json artifact_location(const checked_file& file, const std::filesystem::path& current) {
    if (file.is_standard_input) {
        return {{"description", {{"text", file.path}}}};
    }
    const std::filesystem::path path(file.path);
    // With the current directory unknown, a relative path cannot be made absolute. It stays
    // relative to source_root, and sarif_report then leaves that base without a definition.
    if (current.empty() && path.is_relative()) {
        return {{"uri", uri_of(path.lexically_normal().generic_string())},
                {"uriBaseId", source_root}};
    }
    // Normalising works on the text alone, without following symbolic links: with /w as the
    // current directory, "sub/../a" becomes /w/a.
    const std::filesystem::path absolute =
        (path.is_absolute() ? path : current / path).lexically_normal();
    if (!current.empty()) {
        const std::filesystem::path inside = absolute.lexically_relative(current);
        // An empty result means that no relative path exists, as between two Windows drives, and
        // testing it first keeps begin() valid. A first element of ".." means outside: from /w,
        // /x/a gives ../x/a and so gets a file URI. Whole elements are compared, so a directory
        // called "..x" still counts as inside.
        if (!inside.empty() && inside != "." && *inside.begin() != "..") {
            return {{"uri", uri_of(inside.generic_string())}, {"uriBaseId", source_root}};
        }
    }
    return {{"uri", file_uri(absolute)}};
}

json place_json(const place& at) {
    return {{"line", at.line}, {"column", at.column}};
}

std::string dump(const json& document) {
    // A script's bytes need not be UTF-8: what is not is replaced, never a failure.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

// Resolves everything the writers need while the analysis is still there, keeping the findings in
// the order the analysis gives them.
checked_file locate(std::string path, const analysis& result) {
    checked_file file{std::move(path), {}};
    for (const finding& each : result.findings()) {
        // The values are matched to the members by position, so their order must follow the
        // declaration of located_finding. The related place, the fix and cli_message are filled in
        // below, where the finding has them.
        located_finding located{each,
                                place_of(result, each.span.begin),
                                place_of(result, each.span.end),
                                {},
                                {},
                                code_point_column(result, each.span.begin),
                                code_point_column(result, each.span.end)};
        // The analysis keeps the command line's wording apart from the finding's message. Where it
        // has no error to offer, cli_message stays empty and json_report falls back to the
        // finding's own text.
        if (each.level == severity::error && result.error()) {
            located.cli_message = result.error()->message;
        }
        if (each.related) {
            located.related = place_of(result, each.related->span.begin);
        }
        if (each.fix) {
            for (const text_edit& edit : each.fix->edits) {
                // One pair of places for each edit, in the same order: json_report joins them to
                // the replacement texts by index.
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
            lines.append(terminal_text(file.path));
            lines.append(":")
                .append(std::to_string(each.start.line))
                .append(":")
                .append(std::to_string(each.start.column))
                .append(": ")
                .append(shown_severity(each.found.level))
                .append(": ");
            lines.append(terminal_text(each.found.message));
            lines.append(" [").append(each.found.name).append("]\n");
        }
    }
    return lines;
}

std::string json_report(const std::vector<checked_file>& files) {
    // Made an array outright, since a default json value is null: with no findings the document
    // still holds an empty list.
    json findings = json::array();
    for (const checked_file& file : files) {
        for (const located_finding& each : file.findings) {
            json item = {
                {"file", file.path},           {"start", place_json(each.start)},
                {"end", place_json(each.end)}, {"severity", severity_name(each.found.level)},
                {"name", each.found.name},     {"message", each.found.message}};
            // The command line's own words; a file too large to analyse has only the
            // checker's.
            if (each.found.level == severity::error) {
                item["cliMessage"] =
                    each.cli_message.empty() ? each.found.message : each.cli_message;
            }
            if (each.found.related) {
                item["related"] = {{"start", place_json(each.related)},
                                   {"message", each.found.related->message}};
            }
            if (each.found.fix) {
                json edits = json::array();
                // The places come from locate and the replacement from the finding itself, so both
                // lists must have the same length and order.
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

std::string sarif_report(const std::vector<checked_file>& files, std::string_view version,
                         const std::filesystem::path& current_directory) {
    json rules = json::array();
    // Filled in the same loop as rules, so that a position here is also the rule's position in the
    // SARIF document, which ruleIndex refers to.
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
        // Worked out once per file; its results and their related locations share it, as a related
        // place lies in the same file.
        const json artifact = artifact_location(file, current_directory);
        for (const located_finding& each : file.findings) {
            // A name that finding_rules() lacks would give the index just past the last rule, so
            // findings must take their names from that table.
            const auto rule = std::find(rule_names.begin(), rule_names.end(), each.found.name);
            json region = {{"startLine", each.start.line},
                           {"startColumn", each.start_code_point},
                           {"endLine", each.end.line},
                           {"endColumn", each.end_code_point}};
            // The number of braces matters: json reads a list of pairs that start with a string as
            // an object. The extra level round physicalLocation makes locations an array of one
            // object, as SARIF requires.
            json result = {{"ruleId", each.found.name},
                           {"ruleIndex", rule - rule_names.begin()},
                           {"level", shown_severity(each.found.level)},
                           {"message", {{"text", each.found.message}}},
                           {"locations",
                            {{{"physicalLocation",
                               {{"artifactLocation", artifact}, {"region", std::move(region)}}}}}}};
            if (each.found.related) {
                // The region gives just the line: locate keeps only a byte column for the related
                // place, which would not fit the code point columns that the run declares.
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
    // columnKind has to agree with the columns put into the regions above; a change to byte
    // columns there would need a change here.
    json run = {{"tool", {{"driver", driver}}},
                {"columnKind", "unicodeCodePoints"},
                {"results", std::move(results)}};
    if (!current_directory.empty()) {
        std::string root = file_uri(current_directory);
        if (!root.ends_with('/')) {
            root.push_back('/');
        }
        run["originalUriBaseIds"] = {{source_root, {{"uri", root}}}};
    }
    return dump({{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                 {"version", "2.1.0"},
                 {"runs", json::array({std::move(run)})}});
}

}  // namespace tarnix::check
