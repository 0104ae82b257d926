// Runs every .tnx script under the script folders through the tarnix program and
// compares standard output, standard error and the exit status byte for byte with
// the expectations the script carries in its own "#" lines (which tarnix drops):
//
//   #banner [path]   the three banner lines for path (default: this script)
//   #end             the closing line of dashes
//   #out: TEXT       TEXT and a newline on standard output ("#out:" alone: an empty line)
//   #err: TEXT       the same on standard error
//   #exit: N         the exit status (default 0)
//   #error: MESSAGE  a script that fails: its banner, the report
//                    "Interpreter exception: [MESSAGE] reading script PATH" on standard
//                    error, and exit status 1; MESSAGE may hold the escapes of TEXT
//   #args: P1 P2 ... the script paths to run (default: this script; none when empty)
//   #system: NAME    run the case only where tarnix runs on NAME: posix, or windows
//                    (whose text files end their lines with CR LF)
//
// Every line that starts with "#" and a letter is a directive: one that is none of the
// above, such as "#exit 1" or "#ou: x", fails its case at its own line, so that a
// misspelt expectation cannot pass as a comment. Other "#" lines are comments.
//
// #out: and #err: lines build each stream on its own, in the order they appear; how
// the two streams interleave is not compared. One space after the colon separates the
// directive from TEXT; any further blanks belong to TEXT. TEXT may hold the escapes
// \\ \t \r \n \xHH, and a final \c leaves out the newline.
// Paths are relative to the script folder, which is the working directory of the run.
//
// A failing case is reported at its own file and line, with its script and a diff of
// each stream that differs ("-" expected, "+" actual).
//
// A .cases file is a table of small scripts: each line "### name" starts a case whose
// lines, up to the next such line, are written to name.tnx in a fresh folder and run there.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "expected_output.h"

namespace {

namespace fs = std::filesystem;
using tarnix_test::banner;
using tarnix_test::dashes;
using tarnix_test::report;
using tarnix_test::visible;

struct script_case {
    std::string name;
    fs::path directory;   // where the script runs; empty for a case of a .cases table
    std::string path;     // of the script, relative to that directory
    std::string text;     // the script with its expectations
    fs::path source;      // the .tnx or .cases file it comes from
    int source_line = 1;  // where the case starts in that file
};

struct expectations {
    std::vector<std::string> arguments;
    bool arguments_given = false;  // "#args:" alone runs tarnix with no arguments
    std::string standard_output;
    std::string standard_error;
    int exit_status = 0;
    std::string system;  // empty: every system
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    throw std::invalid_argument("bad hex digit in expectation");
}

// The decoded TEXT of an #out: or #err: line, with its newline unless it ends in \c.
std::string decode_expected_line(const std::string& text) {
    std::string decoded;
    bool newline = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            decoded += text[i];
            continue;
        }
        const char escape = text[++i];
        switch (escape) {
            case 't':
                decoded += '\t';
                break;
            case 'r':
                decoded += '\r';
                break;
            case 'n':
                decoded += '\n';
                break;
            case '\\':
                decoded += '\\';
                break;
            case 'c':
                newline = false;
                break;
            case 'x':
                if (i + 2 >= text.size()) {
                    throw std::invalid_argument("short \\x escape in expectation");
                }
                decoded += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
                i += 2;
                break;
            default:
                throw std::invalid_argument(std::string("unknown escape \\") + escape);
        }
    }
    if (newline)
        decoded += '\n';
    return decoded;
}

// The text after a directive such as "#out:", without the one space that follows it.
std::string directive_text(const std::string& line, std::size_t directive_length) {
    std::string rest = line.substr(directive_length);
    if (!rest.empty() && rest.front() == ' ')
        rest.erase(0, 1);
    return rest;
}

// A line that reads as a directive ("#" and a letter) but is none that the runner
// knows, or whose text it cannot read; `line` is where it stands in the case's file.
struct directive_error : std::invalid_argument {
    directive_error(const std::string& problem, int line)
        : std::invalid_argument(problem), line(line) {}
    int line;
};

int exit_status_of(const std::string& text) {
    int status = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), status);
    if (error != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("no exit status: " + text);
    return status;
}

void apply_directive(const std::string& line, const script_case& test, expectations& expected) {
    std::size_t name_end = 1;
    while (name_end < line.size() && std::isalpha(static_cast<unsigned char>(line[name_end])))
        ++name_end;
    const std::string name = line.substr(1, name_end - 1);
    const std::string rest = line.substr(name_end);
    if (name == "banner" && (rest.empty() || rest.front() == ' ')) {
        const std::string path = directive_text(rest, 0);
        expected.standard_output += banner(path.empty() ? test.path : path);
        return;
    }
    if (name == "end" && rest.empty()) {
        expected.standard_output += dashes;
        return;
    }
    if (rest.empty() || rest.front() != ':')
        throw std::invalid_argument("unknown directive " + visible(line));
    const std::string text = directive_text(rest, 1);
    if (name == "out") {
        expected.standard_output += decode_expected_line(text);
    } else if (name == "err") {
        expected.standard_error += decode_expected_line(text);
    } else if (name == "error") {
        expected.standard_output += banner(test.path);
        std::string message = decode_expected_line(text);
        if (message.ends_with('\n'))
            message.pop_back();
        expected.standard_error += report(message, test.path);
        expected.exit_status = 1;
    } else if (name == "exit") {
        expected.exit_status = exit_status_of(text);
    } else if (name == "system") {
        if (text != "posix" && text != "windows")
            throw std::invalid_argument("unknown system " + text);
        expected.system = text;
    } else if (name == "args") {
        expected.arguments_given = true;
        std::istringstream words(text);
        for (std::string word; words >> word;)
            expected.arguments.push_back(word);
    } else {
        throw std::invalid_argument("unknown directive " + visible(line));
    }
}

// Throws directive_error for a line that starts as a directive does but is none.
expectations read_expectations(const script_case& test) {
    std::istringstream lines(test.text);
    expectations expected;
    // A table's case starts on the line after its "### name".
    int line_number = test.directory.empty() ? test.source_line + 1 : test.source_line;
    for (std::string line; std::getline(lines, line); ++line_number) {
        if (line.size() < 2 || line[0] != '#' || !std::isalpha(static_cast<unsigned char>(line[1])))
            continue;  // a script line, or a comment
        try {
            apply_directive(line, test, expected);
        } catch (const std::invalid_argument& problem) {
            throw directive_error(problem.what(), line_number);
        }
    }
    if (!expected.arguments_given)
        expected.arguments.push_back(test.path);
    return expected;
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

std::string name_of(const std::string& text) {
    std::string name = text;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

// The cases of a .cases table, each one introduced by a line "### name".
void add_table_cases(const fs::path& table, const std::string& table_name,
                     std::vector<script_case>& cases) {
    std::istringstream lines(read_file(table));
    const std::size_t first_case = cases.size();
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.rfind("### ", 0) == 0) {
            const std::string name = line.substr(4);
            cases.push_back(
                {name_of(table_name + "_" + name), {}, name + ".tnx", "", table, number});
        } else if (cases.size() > first_case) {
            cases.back().text += line + "\n";
        }
    }
}

std::vector<script_case> all_script_cases() {
    std::vector<script_case> cases;
    for (const fs::path root : {TARNIX_TEST_SCRIPTS_DIR, TARNIX_EXAMPLES_DIR}) {
        if (!fs::is_directory(root))
            continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file())
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const std::string relative = fs::relative(file, root).generic_string();
            const std::string stem =
                root.filename().string() + "_" + fs::path(relative).replace_extension().string();
            if (file.extension() == ".tnx") {
                cases.push_back({name_of(stem), root, relative, read_file(file), file});
            } else if (file.extension() == ".cases") {
                add_table_cases(file, stem, cases);
            }
        }
    }
    return cases;
}

// A fresh folder holding the case's script, for a case of a .cases table.
fs::path write_table_case(const script_case& test) {
    std::string pattern = (fs::temp_directory_path() / "tarnix-case-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a folder");
    std::ofstream(fs::path(pattern) / test.path, std::ios::binary) << test.text;
    return pattern;
}

// Names the case in test logs instead of dumping its bytes.
void PrintTo(const script_case& test, std::ostream* out) {
    *out << test.name;
}

std::string case_name(const testing::TestParamInfo<script_case>& info) {
    return info.param.name;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, stop - start));
        start = stop;
    }
    return lines;
}

// A line diff of two texts, "-" for lines only expected, "+" for lines only actual,
// from their longest common subsequence of lines.
std::string line_diff(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> want = lines_of(expected);
    const std::vector<std::string> got = lines_of(actual);
    // common[i][j]: the longest common subsequence of want[i..] and got[j..].
    std::vector<std::vector<int>> common(want.size() + 1, std::vector<int>(got.size() + 1, 0));
    for (std::size_t i = want.size(); i-- > 0;) {
        for (std::size_t j = got.size(); j-- > 0;) {
            common[i][j] = want[i] == got[j] ? common[i + 1][j + 1] + 1
                                             : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    std::string diff;
    const auto show = [&diff](char mark, const std::string& line) {
        const bool whole = line.ends_with('\n');
        diff += mark + visible(whole ? line.substr(0, line.size() - 1) : line) +
                (whole ? "\n" : "  (no final newline)\n");
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < want.size() || j < got.size()) {
        if (i < want.size() && j < got.size() && want[i] == got[j]) {
            show(' ', want[i++]);
            ++j;
        } else if (i < want.size() && (j == got.size() || common[i + 1][j] >= common[i][j + 1])) {
            show('-', want[i++]);
        } else {
            show('+', got[j++]);
        }
    }
    return diff;
}

class script_test : public testing::TestWithParam<script_case> {};

TEST_P(script_test, output_and_status_match) {
    const script_case& test = GetParam();
    expectations expected;
    try {
        expected = read_expectations(test);
    } catch (const directive_error& error) {
        ADD_FAILURE_AT(test.source.string().c_str(), error.line)
            << "case " << test.name << ": " << error.what();
        return;
    }
    const char* system = tarnix_test::testing_a_windows_program() ? "windows" : "posix";
    if (!expected.system.empty() && expected.system != system)
        GTEST_SKIP() << "a case for " << expected.system << " only";
    const bool from_table = test.directory.empty();
    const fs::path directory = from_table ? write_table_case(test) : test.directory;
    const tarnix_test::process_result actual =
        tarnix_test::run_tarnix(directory, expected.arguments);
    if (from_table)
        fs::remove_all(directory);
    std::string differences;
    if (actual.standard_output != expected.standard_output) {
        differences += "standard output (- expected, + actual):\n" +
                       line_diff(expected.standard_output, actual.standard_output);
    }
    if (actual.standard_error != expected.standard_error) {
        differences += "standard error (- expected, + actual):\n" +
                       line_diff(expected.standard_error, actual.standard_error);
    }
    if (actual.exit_status != expected.exit_status) {
        differences += "exit status: expected " + std::to_string(expected.exit_status) +
                       ", actual " + std::to_string(actual.exit_status) + "\n";
    }
    if (!differences.empty()) {
        ADD_FAILURE_AT(test.source.string().c_str(), test.source_line)
            << "case " << test.name << "\nscript:\n"
            << visible(test.text) << differences;
    }
}

INSTANTIATE_TEST_SUITE_P(scripts, script_test, testing::ValuesIn(all_script_cases()), case_name);

// Standard output and standard error interleave as written when they share a file:
// unflushed FIRE text comes out before a report that follows it, and every report
// before the next banner.
TEST(driver, keeps_the_order_of_both_streams) {
    const script_case fails_while_running{
        "", {}, "run.tnx", "FIRE \"partial\"\nTELEPORT x\nNUKE\n", {}};
    const script_case fails_while_parsing{"", {}, "parse.tnx", "FIRELN \"never\"\nBAD\n", {}};
    const fs::path directory = write_table_case(fails_while_running);
    std::ofstream(directory / fails_while_parsing.path) << fails_while_parsing.text;
    const tarnix_test::process_result actual = tarnix_test::run_tarnix(
        directory, {"run.tnx", "parse.tnx", "run.tnx"}, 0, /*one_stream=*/true);
    fs::remove_all(directory);
    const std::string run_report =
        "partial" + report("Error: LABEL has not been declared on line 2", "run.tnx");
    const std::string expected = banner("run.tnx") + run_report + banner("parse.tnx") +
                                 report("Illegal Command BAD on line 2", "parse.tnx") +
                                 banner("run.tnx") + run_report;
    EXPECT_EQ(visible(actual.standard_output), visible(expected));
    EXPECT_EQ(actual.exit_status, 1);
}

TEST(script_runner, diffs_lines_with_expected_as_minus) {
    EXPECT_EQ(line_diff("a\nb\nc\n", "a\nx\nc\n"), " a\n-b\n+x\n c\n");
    EXPECT_EQ(line_diff("a\n", "a"), "-a\n+a  (no final newline)\n");
    EXPECT_EQ(line_diff("", "\t\n"), "+\\x09\n");
}

TEST(script_runner, rejects_a_line_that_starts_as_a_directive_but_is_none) {
    for (const std::string line :
         {"#exit 1", "#ou: x", "#bannerx", "#end ", "#Out: x", "#exit: one", "#exit: 1x",
          "#exit:", "#system: mac", "#out: \\q", "#out: \\x4"}) {
        // The "### t" line of a table at line 10; the case's third line is 13.
        const script_case test{"t",       {}, "t.tnx", "NUKE\n# a comment\n" + line + "\n",
                               "t.cases", 10};
        try {
            read_expectations(test);
            ADD_FAILURE() << line << " was taken";
        } catch (const directive_error& error) {
            EXPECT_EQ(error.line, 13) << line;
        }
    }
    const script_case comments{"t",     fs::path("."),
                               "t.tnx", "#\n# out: x\n#1\n##\n#!\n FIRELN \"#out: x\"\nNUKE\n",
                               "t.tnx", 1};
    EXPECT_EQ(read_expectations(comments).standard_output, "");
}

TEST(script_runner, decodes_escapes) {
    EXPECT_EQ(decode_expected_line("a\\tb\\r"), "a\tb\r\n");
    EXPECT_EQ(decode_expected_line("x\\c"), "x");
    EXPECT_EQ(decode_expected_line("\\x00\\x23\\\\"), std::string("\0#\\\n", 4));
    EXPECT_EQ(decode_expected_line(""), "\n");
}

}  // namespace
