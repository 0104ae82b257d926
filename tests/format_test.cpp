/*
 * Checks script formatting in three ways: by fixed texts before and after, by the comparison of
 * analyses that guards each edit, and by running whole scripts before and after they are
 * formatted. The small tests go through format_script, format_edits and proved_edits and compare
 * analyses made with the shared proof_options. The large ones take scripts from corpus() or the
 * generator and hand each to expect_formatting_keeps_it, which formats and runs the script and an
 * untidy copy of it. Scripts that contain errors count as much as clean ones, since formatting has
 * to leave their errors unchanged too.
 */
#include "tarnix/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "format_proof.h"
#include "platform.h"
#include "script_generator.h"
#include "tarnix/analysis.h"
#include "tarnix/lexer.h"
#include "text_run.h"

namespace tarnix {
namespace {

using namespace std::string_literals;

// The texts are std::string and not character pointers because some rows contain NUL bytes, which
// would end a C string early. Such rows need the s suffix on their literals for the same reason.
struct layout_case {
    const char* name;
    std::string written;
    std::string formatted;
};

// A new row has to satisfy more than its own pair: lays_out_each_case also requires that
// formatting keeps the number of newlines, leaves its own result alone and preserves behaviour.
// Indentation is four spaces per open loop, so the body of a loop within a loop starts after
// eight.
const layout_case layout_cases[] = {
    {"command words in upper case", "fireln \"a\"\nNuke\n", "FIRELN \"a\"\nNUKE\n"},
    {"one space after the word, the operand's inner spacing kept",
     "FIRELN    \"a  b\"\nFORCE  x   =  1\nNUKE\n", "FIRELN \"a  b\"\nFORCE x   =  1\nNUKE\n"},
    {"no blanks before the word nor at the end", "   FIRELN \"a\"   \n  NUKE  ",
     "FIRELN \"a\"\nNUKE"},
    {"a tab is no blank and stays", "FIRELN \"a\"\t  \nNUKE\n", "FIRELN \"a\"\t\nNUKE\n"},
    {"a carriage return stays", "fireln \"a\r\"  \nnuke \r\n", "FIRELN \"a\r\"\nNUKE \r\n"},
    {"spaces before a carriage return are inner spaces", "fireln \"a\"  \r\nnuke \r\n",
     "FIRELN \"a\"  \r\nnuke \r\n"},
    {"empty lines and comments stay, however indented",
     "\n  # a comment  \nfireln \"a # b\"  \n\n nuke\n",
     "\n  # a comment  \nfireln \"a # b\"  \n\nNUKE\n"},
    {"a guarded command's word and its space too, the condition as written",
     "SIMPLE a\ncheck (a<5)   fire   \"x\"\ncheckfail    fireln  \"y\"\nNUKE\n",
     "SIMPLE a\nCHECK (a<5)   FIRE \"x\"\nCHECKFAIL FIRELN \"y\"\nNUKE\n"},
    {"loop bodies indented per open loop",
     "loop outer (2 TIMES)\nfire \"a\"\n  LOOP inner (3 TIMES)\nFIRE \"b\"\n   endloop inner\n"
     "ENDLOOP outer\nNUKE\n",
     "LOOP outer (2 TIMES)\n    FIRE \"a\"\n    LOOP inner (3 TIMES)\n        FIRE \"b\"\n"
     "    ENDLOOP inner\nENDLOOP outer\nNUKE\n"},
    {"an ENDLOOP of an outer loop closes the inner one; one of no open loop changes nothing",
     "LOOP a (2 TIMES)\nLOOP b (2 TIMES)\nFIRE \"x\"\nENDLOOP a\nENDLOOP b\nENDLOOP a\nNUKE\n",
     "LOOP a (2 TIMES)\n    LOOP b (2 TIMES)\n        FIRE \"x\"\nENDLOOP a\nENDLOOP b\nENDLOOP a\n"
     "NUKE\n"},
    {"comments in a loop body keep their place",
     "LOOP a (2 TIMES)\n# body\nFIRE \"x\"\nENDLOOP a\nNUKE\n",
     "LOOP a (2 TIMES)\n# body\n    FIRE \"x\"\nENDLOOP a\nNUKE\n"},
    {"every line after the first error stays", "fireln \"a\"\n  PRINT x  \n  fireln \"b\"  \n",
     "FIRELN \"a\"\n  PRINT x  \n  fireln \"b\"  \n"},
    {"the failing line is laid out when its word is known", "nuke\n loop x(3 times)\n nuke  \n",
     "NUKE\nLOOP x(3 times)\n nuke  \n"},
    {"a line of spaces is an error and stays, as does all after it", "nuke\n   \n  fireln \"a\"\n",
     "NUKE\n   \n  fireln \"a\"\n"},
    {"a word glued to a tab or a quote is no command and stays", "\tnuke\nnuke\n",
     "\tnuke\nnuke\n"},
    {"a run-time error is the first error too",
     " fireln \"a\"\n teleport nowhere\n fireln \"b\"\nnuke\n",
     "FIRELN \"a\"\nTELEPORT nowhere\n fireln \"b\"\nnuke\n"},
    {"a missing NUKE names no line: every line is laid out", " fireln \"a\"\n  fire  \"b\"",
     "FIRELN \"a\"\nFIRE \"b\""},
    {"an unknown guarded command stays as written", "SIMPLE a\ncheck (a<5)  print   x\nnuke\n",
     "SIMPLE a\nCHECK (a<5)  print   x\nnuke\n"},
    {"NUL and other bytes are operand bytes", "fireln  \"a\0\xff b\"\nnuke\n"s,
     "FIRELN \"a\0\xff b\"\nNUKE\n"s},
    {"a file that is no script stays as it is", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s,
     "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s},
    {"an empty text stays empty", "", ""},
};

// Counts newlines, so a last line without one does not count: "FIRELN \"a\"\nNUKE" gives 1.
// Comparing two counts therefore also shows a final newline that was added or lost.
std::size_t count_lines(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(format_script, lays_out_each_case) {
    for (const layout_case& each : layout_cases) {
        SCOPED_TRACE(each.name);
        const std::string formatted = format_script(each.written);
        EXPECT_EQ(formatted, each.formatted);
        // Errors are reported by line number, so a formatter that joined or split lines would
        // change what a failing script reports.
        EXPECT_EQ(count_lines(formatted), count_lines(each.written));
        EXPECT_EQ(format_script(formatted), formatted) << "not idempotent";
        EXPECT_TRUE(same_behaviour(analysis(each.written, proof_options),
                                   analysis(formatted, proof_options)));
    }
}

TEST(format_edits, formats_only_the_lines_asked_for_with_the_whole_script_s_indentation) {
    const std::string text = "loop a (2 TIMES)\nfire \"x\"\nfire \"y\"  \nendloop a\nnuke\n";
    const std::vector<text_edit> edits = format_edits(text, 2, 3);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(text.substr(edits[0].range.begin, edits[0].range.size()), "fire \"x\"");
    EXPECT_EQ(edits[0].replacement, "    FIRE \"x\"");
    EXPECT_EQ(text.substr(edits[1].range.begin, edits[1].range.size()), "fire \"y\"  ");
    EXPECT_EQ(edits[1].replacement, "    FIRE \"y\"");
    // The line range is inclusive and may reach past the end, so INT_MAX stands for the rest of
    // the script. Applying all edits has to give exactly what format_script gives, which keeps the
    // two entry points from drifting apart.
    EXPECT_EQ(with_edits(text, format_edits(text, 1, INT_MAX)), format_script(text));
    EXPECT_TRUE(format_edits(text, 7, 9).empty());
    // A line that is already laid out yields no edit at all, not one that replaces the text with
    // itself.
    EXPECT_TRUE(format_edits("NUKE\n", 1, INT_MAX).empty());
}

TEST(format_script, reads_a_file_as_tarnix_reads_one_here) {
    // Read as a text, a carriage return before the newline is an operand's last byte and
    // the quoted text is no text: the first line is the first error.
    const std::string text = "fireln \"a\"  \r\n  nuke  \r\nNUKE\r\n";
    const std::string as_text = "FIRELN \"a\"  \r\n  nuke  \r\nNUKE\r\n";
    EXPECT_EQ(format_script(text), as_text);
    // A file on Windows ends its lines at each CR LF, and every carriage return stays.
    const std::string as_file =
        platform::text_lines_end_with_crlf ? "FIRELN \"a\"\r\nNUKE\r\nNUKE\r\n" : as_text;
    EXPECT_EQ(format_script(text, {.read_as_file = true}), as_file);
    // Idempotence has to be checked with the same option, because the option decides where lines
    // end and so which trailing blanks can go.
    EXPECT_EQ(format_script(as_file, {.read_as_file = true}), as_file);
    const std::vector<text_edit> edits = format_edits(text, 2, 2, {.read_as_file = true});
    if (platform::text_lines_end_with_crlf) {
        ASSERT_EQ(edits.size(), 1u);
        EXPECT_EQ(text.substr(edits[0].range.begin, edits[0].range.size()), "  nuke  ");
    }
}

// Edits of single lines, as the layout proposes them.
std::vector<text_edit> line_edits(std::string_view text,
                                  const std::vector<std::pair<int, std::string>>& lines) {
    // The analysis serves only to turn line numbers, which start at 1, into byte offsets in the
    // text as written. Each edit replaces a whole line up to its newline, so a replacement must
    // not bring a newline of its own.
    const analysis as_written(text, proof_options);
    std::vector<text_edit> edits;
    for (const auto& [line, replacement] : lines) {
        const std::uint32_t begin = as_written.line_start(line);
        edits.push_back(
            {{begin, begin + static_cast<std::uint32_t>(as_written.file_line_text(line).size())},
             replacement});
    }
    return edits;
}

// Goes the other way from line_edits: the offset where an edit begins gives its line. The text
// must be the one the edits were made for, since their offsets mean nothing in an edited copy.
std::vector<int> lines_of(std::string_view text, const std::vector<text_edit>& edits) {
    const analysis as_written(text, proof_options);
    std::vector<int> lines;
    lines.reserve(edits.size());
    for (const text_edit& edit : edits) {
        lines.push_back(as_written.file_line_of(edit.range.begin));
    }
    return lines;
}

TEST(proved_edits, keeps_as_written_each_line_whose_change_breaks_the_proof) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::pair<int, std::string>> proposed;
        std::vector<int> kept;  // the lines whose edits survive
    } cases[] = {
        {"a changed printed text",
         "fireln \"a\"\nfireln \"b\"\nnuke\n",
         {{1, "FIRELN \"z\""}, {2, "FIRELN \"b\""}, {3, "NUKE"}},
         {2, 3}},
        {"two breaking edits among good ones",
         "SIMPLE n\nforce n = 1\nfireln n\nloop l (2 times)\nendloop l\nnuke\n",
         {{2, "FORCE n = 2"}, {3, "FIRELN n"}, {4, "LOOP l (3 times)"}, {5, "ENDLOOP l"}},
         {3, 5}},
        {"a renamed LABEL that a TELEPORT above it reads",
         "teleport x\nfireln \"skipped\"\nlabel x\nnuke\n",
         {{1, "TELEPORT x"}, {2, "FIRELN \"skipped\""}, {3, "LABEL y"}, {4, "NUKE"}},
         {1, 2, 4}},
        {"an edit that moves the first error",
         "nuke\nfireln \"a\"\n",
         {{1, "NUKE"}, {2, "BAD"}},
         {1}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const analysis as_written(each.text, proof_options);
        const std::vector<text_edit> kept =
            proved_edits(as_written, line_edits(each.text, each.proposed));
        // The vectors are compared in order, so the surviving edits must also come back in line
        // order.
        EXPECT_EQ(lines_of(each.text, kept), each.kept);
        // The survivors are applied together here, because edits that are harmless one by one
        // could still change the script in combination.
        EXPECT_TRUE(
            same_behaviour(as_written, analysis(with_edits(each.text, kept), proof_options)));
    }
}

// The comparison is stricter than comparing output. In the row that reads another declaration, a
// and b are both unassigned SIMPLE variables and print the same value, yet the scripts must count
// as different. The same holds for the renamed variable and for the empty loop run 2 or 3 times,
// neither of which prints anything.
TEST(same_behaviour, tells_apart_every_fact_but_the_offsets) {
    const struct {
        const char* name;
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"layout alone", "SIMPLE n\nFORCE n = 3\nFIRELN n\nNUKE\n",
         "  simple   n\n force n = 3  \nfireln n\nnuke\n", true},
        {"a printed text", "FIRELN \"a\"\nNUKE\n", "FIRELN \"b\"\nNUKE\n", false},
        {"FIRE and FIRELN", "FIRE \"a\"\nNUKE\n", "FIRELN \"a\"\nNUKE\n", false},
        {"a value", "SIMPLE n\nFORCE n = 3\nNUKE\n", "SIMPLE n\nFORCE n = 4\nNUKE\n", false},
        {"a text value", "TEXT t\nFORCE t = \"a\"\nNUKE\n", "TEXT t\nFORCE t = \"b\"\nNUKE\n",
         false},
        {"a name", "SIMPLE n\nNUKE\n", "SIMPLE m\nNUKE\n", false},
        {"a pause", "STUN 1000\nNUKE\n", "STUN 2000\nNUKE\n", false},
        {"a loop count and the runs it makes", "LOOP a (2 TIMES)\nENDLOOP a\nNUKE\n",
         "LOOP a (3 TIMES)\nENDLOOP a\nNUKE\n", false},
        {"a condition", "SIMPLE n\nCHECK (n < 1) NUKE\nNUKE\n",
         "SIMPLE n\nCHECK (n > 1) NUKE\nNUKE\n", false},
        {"a read of another declaration", "SIMPLE a\nSIMPLE b\nFIRELN a\nNUKE\n",
         "SIMPLE a\nSIMPLE b\nFIRELN b\nNUKE\n", false},
        {"a jump's label", "TELEPORT x\nLABEL x\nLABEL y\nNUKE\n",
         "TELEPORT y\nLABEL x\nLABEL y\nNUKE\n", false},
        {"an error's message", "BAD\nNUKE\n", "WORSE\nNUKE\n", false},
        {"an error's line", "NUKE\nBAD\n", "NUKE\nNUKE\nBAD\n", false},
        {"an error and none", "NUKE\n", "NUKE\nBAD\n", false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(same_behaviour(analysis(each.a, proof_options), analysis(each.b, proof_options)),
                  each.same);
    }
}

// The scripts of the examples and the suite: each .tnx file, and each case of a .cases
// table (a "### name" line starts one).
std::vector<std::pair<std::string, std::string>> corpus() {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> scripts;
    // Binary mode keeps carriage returns and other bytes as they are in the file; text mode could
    // translate line ends on Windows.
    const auto read = [](const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    };
    for (const char* folder : {TARNIX_EXAMPLES_DIR, TARNIX_TEST_SCRIPTS_DIR}) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
            const fs::path& path = entry.path();
            if (path.extension() == ".tnx") {
                scripts.emplace_back(path.string(), read(path));
            } else if (path.extension() == ".cases") {
                std::istringstream lines(read(path));
                for (std::string line; std::getline(lines, line);) {
                    if (line.starts_with("### ")) {
                        // The name starts with the path of the table, which the condition of the
                        // next branch relies on; the 4 skips "### ".
                        scripts.emplace_back(path.string() + ": " + line.substr(4), "");
                    } else if (!scripts.empty() &&
                               scripts.back().first.starts_with(path.string())) {
                        // Only lines under a heading of this same table get here. Without the test
                        // on the path, text before a table's first heading would be appended to
                        // the last script of the file read before it. getline removes the newline,
                        // so it is put back, and every case text ends with one.
                        scripts.back().second += line + "\n";
                    }
                }
            }
        }
    }
    return scripts;
}

// The step limit keeps scripts with huge loop counts from running for hours. Both sides of a
// comparison get the same limit, so a script that reaches it is cut short in both runs alike.
tarnix_test::text_run run(std::string_view script) {
    tarnix::run_limits limits = tarnix_test::without_pauses();
    limits.step_limit = 1'000'000;
    return tarnix_test::run_text(script, limits);
}

// The script with every line that the parse reads and whose word the table knows spelt
// otherwise: indented, its word in lower case, spaces after the word and at the end.
std::string untidy(std::string_view script) {
    const analysis as_written(script, proof_options);
    const auto& error = as_written.error();
    // The failing line itself still counts as read, since it is laid out when its word is known.
    // With no error, or one that names no line, every line is eligible.
    const int last =
        error && error->line_number > 0 ? error->file_line : as_written.file_line_count();
    std::string made;
    for (int line = 1; line <= as_written.file_line_count(); ++line) {
        const std::string_view written = as_written.file_line_text(line);
        const command_line split = split_command(written);
        // A # anywhere rules a line out, even inside quotes, because the formatter leaves such
        // lines as written and would not undo the untidiness.
        if (line <= last && written.find('#') == std::string_view::npos &&
            find_command(split.word) != nullptr) {
            std::string word(split.word);
            // The lambda takes an unsigned char because std::tolower is undefined for negative
            // values other than EOF, which a plain char above 0x7f may be.
            std::transform(word.begin(), word.end(), word.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // For example, FIRE "a" becomes two spaces, fire, three spaces, "a" and two more
            // spaces.
            made += "  " + word + "   " + std::string(split.operand) + "  ";
        } else {
            made += written;
        }
        // Newlines go between lines only, so none is added after the last.
        if (line < as_written.file_line_count()) {
            made += '\n';
        }
    }
    return made;
}

// What formatting `script` must keep: what it does, and what formatting again or
// formatting an untidy copy gives. Returns whether formatting changed it.
bool expect_formatting_keeps_it(const std::string& script) {
    const std::string formatted = format_script(script);
    const tarnix_test::text_run as_written = run(script);
    EXPECT_EQ(run(formatted), as_written);
    EXPECT_EQ(format_script(formatted), formatted);
    EXPECT_EQ(count_lines(formatted), count_lines(script));
    const std::string messy = untidy(script);
    // Checked before the formatted copy is compared, so that a mistake in untidy() is not taken
    // for one in the formatter.
    EXPECT_EQ(run(messy), as_written) << "the untidy copy itself runs otherwise";
    // Both spellings must lead to the same text: the result may not depend on the case of the
    // command word or on the blanks around it.
    EXPECT_EQ(format_script(messy), formatted);
    return formatted != script;
}

TEST(format_script, runs_every_example_and_suite_script_as_written_tidy_or_untidy) {
    const auto scripts = corpus();
    // An empty or wrong folder would otherwise let the loop below pass without testing anything.
    ASSERT_GT(scripts.size(), 100u);
    std::size_t changed = 0;
    for (const auto& [name, script] : scripts) {
        SCOPED_TRACE(name);
        // The bool adds 0 or 1, so the sum is the number of scripts that formatting altered.
        changed += expect_formatting_keeps_it(script);
    }
    // The suite spells commands in many ways: formatting must have had work to do.
    EXPECT_GT(changed, 0u);
}

TEST(format_script, runs_generated_scripts_as_written) {
    std::size_t changed = 0;
    std::size_t nested_bodies = 0;
    std::size_t kept_after_an_error = 0;
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        tarnix_test::generator_options options;
        // Gives 20 to 79 commands: seed 59 asks for 79 and seed 60 for 20 again. Every fourth seed
        // also asks for an error midway, which makes 75 of the 300.
        options.commands = 20 + static_cast<int>(seed % 60);
        options.error_midway = seed % 4 == 0;
        const tarnix_test::generated_script script = tarnix_test::generate_script(seed, options);
        SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + script.text);
        changed += expect_formatting_keeps_it(script.text);
        const std::string formatted = format_script(script.text);
        // A newline followed by eight spaces is how a line inside two open loops begins after
        // formatting.
        nested_bodies += formatted.find("\n        ") != std::string::npos;
        // Past a parse error nothing is read, and nothing is laid out.
        const analysis as_written(script.text, proof_options);
        // Only parse errors that name a line are examined here; run-time errors have a case in
        // layout_cases.
        if (as_written.error() && !as_written.error()->at_run_time &&
            as_written.error()->line_number > 0) {
            // The offset just past the failing line's text, where its newline stands if it has
            // one.
            const std::uint32_t after =
                as_written.line_start(as_written.error()->file_line) +
                static_cast<std::uint32_t>(
                    as_written.file_line_text(as_written.error()->file_line).size());
            // Layout before the error may change the length, so the untouched tail is located from
            // the end. If the script has 100 bytes, after is 60 and the formatted text has 108,
            // the last 40 bytes begin at 68.
            const std::size_t formatted_after = formatted.size() - (script.text.size() - after);
            EXPECT_EQ(std::string_view(formatted).substr(formatted_after),
                      std::string_view(script.text).substr(after));
            kept_after_an_error += after < script.text.size();
        }
    }
    // These counts show that the seeds really produced untidy scripts, nested loops and text after
    // an error. If a change to the generator makes one fail, the checks above have lost that
    // coverage.
    EXPECT_GT(changed, 250u);
    EXPECT_GT(nested_bodies, 0u);
    EXPECT_GT(kept_after_an_error, 0u);
}

}  // namespace
}  // namespace tarnix
