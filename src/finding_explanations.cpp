/*
 * Holds the long texts of the checker's findings as a static table and turns one rule into a
 * Markdown page. long_explanation takes a finding_rule, finds the row of the same name, and joins
 * the rule's level and short explanation with the row's meaning, example, message and remedy;
 * append_block fences the scripts and what they print. Fields that a row leaves out are empty and
 * decide which parts of the page appear, so a new row needs no code of its own. The name is the
 * only link between a rule and its row: renaming one means renaming the other.
 */
#include "finding_explanations.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "tarnix/finding.h"

namespace tarnix {

namespace {

// A test runs every example and checks what its row says it prints and what the finding
// says of it, and that docs/warnings.md is these texts.
constexpr finding_explanation explanations[] = {
    {.name = "parse-error",
     .meaning = "The parse reads every line before the run starts, and the first line it cannot "
                "read ends the script: nothing of it runs, not even the lines above the error. "
                "The message is the command line's, without its \"Error: \" and its \" on line "
                "N\", since N counts lines otherwise than an editor does; a note after it often "
                "says the likely cause.",
     .example = "FIRELN \"Hello\"\nFIRELN Hello\nNUKE\n",
     .example_report = "Interpreter exception: [Error: TEXT must be surrounded by \"'s on line 2] "
                       "reading script example.tnx\n",
     .example_message = "TEXT must be surrounded by \"'s",
     .mend = "Mend the line the error names; the guide's table of error messages says what "
             "each one means."},
    {.name = "run-error",
     .meaning = "Only a TELEPORT to a LABEL that no line declares fails while the script runs, "
                "and only when the run reaches it: what was printed before stays printed.",
     .example = "FIRELN \"start\"\nTELEPORT finish\nNUKE\n",
     .example_output = "start\n",
     .example_report = "Interpreter exception: [Error: LABEL has not been declared on line 2] "
                       "reading script example.tnx\n",
     .example_message = "LABEL has not been declared",
     .mend = "Declare the LABEL on a line below the TELEPORT, or jump to one that stands there."},
    {.name = "unreadable-file",
     .meaning = "The path names no file, or one that cannot be read (a folder, a file without "
                "read permission). The message is the command line's: \"Cannot open file: \" "
                "and the path.",
     .mend = "Check the path and the file's permissions."},
    {.name = "dropped-command",
     .meaning = "Every line that holds a \"#\" is a comment, wherever the \"#\" stands: a "
                "command before it is dropped with it, and no text that holds a \"#\" can be "
                "printed.",
     .example = "FIRELN \"Item #1\"\nFIRELN \"Item 2\"\nNUKE\n",
     .example_output = "Item 2\n",
     .example_message = "this line is dropped because it holds \"#\": no text that holds a "
                        "\"#\" can be printed",
     .mend = "Put a comment on a line of its own, and write texts without \"#\"."},
    {.name = "crlf-line-ends",
     .meaning = "Lines end at a newline only, so a file saved with CR LF line ends keeps a "
                "carriage return at the end of every line: `NUKE` reads as an unknown command, "
                "a quoted text no longer ends in its quote, and names carry the carriage "
                "return. Reported once, on the first such line; on Windows the command line "
                "reads CR LF as one line end, and a script given as text (the editor, the page) "
                "keeps it as on every other system.",
     .example = "FIRELN \"hi\"\r\nNUKE\r\n",
     .example_report = "Interpreter exception: [Error: TEXT must be surrounded by \"'s on line 1] "
                       "reading script example.tnx\n",
     .example_message = "the file's lines end in CR LF, and the carriage return stays part of "
                        "each line: save it with LF line ends",
     .mend = "Save the file with LF line ends; the fix removes every carriage return that ends "
             "a line."},
    {.name = "value-fixed-in-loop",
     .meaning = "Every FORCE and ENGAGE does its work once, while the script is parsed, and the "
                "run only prints, waits and jumps. So a line that reads a variable (a FIRE or "
                "FIRELN that prints it, a CHECK's condition, a STUN, an ENGAGE's or FORCE's "
                "operand) reads the one value it had when that line was parsed, on every pass "
                "of the loop, whatever another line of the loop sets. Given only when the line "
                "runs at least twice.",
     .example = "TEXT word\nFORCE word = \"first\"\nLOOP twice (2 TIMES)\nFIRELN word\n"
                "FORCE word = \"again\"\nENDLOOP twice\nNUKE\n",
     .example_output = "first\nfirst\n",
     .example_message = "'word' is set on line 5 in this loop, but values are fixed while the "
                        "script is parsed: this FIRELN prints the same value on every pass",
     .mend = "Write out the passes one after another, each with its own FIRE; a loop can only "
             "repeat what stays the same."},
    {.name = "computed-once-in-loop",
     .meaning = "An ENGAGE computes while the script is parsed, once, however often the run "
                "passes it: `ENGAGE n = n + 1` in a loop adds one in all, not one a pass. Where "
                "a line would also be a `value-fixed-in-loop`, this is the one given.",
     .example = "SIMPLE n\nLOOP count (3 TIMES)\nENGAGE n = n + 1\nENDLOOP count\nFIRELN n\nNUKE\n",
     .example_output = "1\n",
     .example_message = "this ENGAGE computes once, while the script is parsed, not on every "
                        "pass of the loop: 'n' keeps the one value it gives",
     .mend = "Compute the result outside the loop (`ENGAGE n = n + 3`), or write the passes "
             "out one after another."},
    {.name = "loop-count-replaced",
     .meaning = "There is one loop counter for the whole script. Each LOOP line sets it while "
                "the script is parsed, so by the time the run starts the last LOOP line's "
                "count has replaced every other, and every ENDLOOP counts that one counter "
                "down.",
     .example = "LOOP a (3 TIMES)\nFIRELN \"a\"\nENDLOOP a\nLOOP b (2 TIMES)\nFIRELN \"b\"\n"
                "ENDLOOP b\nNUKE\n",
     .example_output = "a\na\nb\n",
     .example_message = "all loops share one counter, which every LOOP line sets while the "
                        "script is parsed: the run starts with the count 2 that the LOOP on "
                        "line 4 sets",
     .mend = "Use one loop, or write out the passes of all but one."},
    {.name = "unreached-line",
     .meaning = "A FIRE, FIRELN, STUN or TELEPORT that no run reaches. A guarded command that "
                "its CHECK skips is not reported, and nothing is when the script loops too long "
                "to follow to its end.",
     .example = "TELEPORT end\nFIRELN \"skipped\"\nLABEL end\nFIRELN \"done\"\nNUKE\n",
     .example_output = "done\n",
     .example_message = "the run never reaches this FIRELN",
     .mend = "Remove the line, or move it where the run passes."},
    {.name = "check-without-bracket",
     .meaning = "CHECK drops the first character of its operand unread, whatever it is, and "
                "reads the condition up to the first \")\". When that character is not \"(\", "
                "the condition is not what it looks like.",
     .example = "SIMPLE a\nCHECK xa == 0) FIRELN \"zero\"\nNUKE\n",
     .example_output = "zero\n",
     .example_message = "the character after CHECK is dropped unread as the condition's opening "
                        "bracket, and here it is 'x', not '('",
     .mend = "Put the condition in brackets: `CHECK (a == 0) FIRELN \"zero\"`."},
    {.name = "loop-head-shape",
     .meaning = "A LOOP head is read in fixed steps: its first and last characters are dropped "
                "as its brackets, whatever they are, and of what is inside only the count and "
                "the word TIMES count. Text after the \")\" or after TIMES is ignored.",
     .example = "LOOP l (2 TIMES) extra\nFIRELN \"pass\"\nENDLOOP l\nNUKE\n",
     .example_output = "pass\npass\n",
     .example_message = "the LOOP head's first and last characters are dropped unread as its "
                        "brackets, and here they are '(' and 'a'",
     .mend = "Write the head as `(COUNT TIMES)` and nothing after it."},
    {.name = "unused-variable",
     .meaning = "No line takes the variable's value: no FIRE prints it, no CHECK, STUN or LOOP "
                "reads it, no FORCE or ENGAGE computes with it. Setting it does not count as "
                "reading it.",
     .example = "SIMPLE a\nSIMPLE b\nFORCE b = 1\nFIRELN a\nNUKE\n",
     .example_output = "0\n",
     .example_message = "'b' is declared but no line reads it",
     .mend = "Remove the declaration and the lines that set it, or use it."},
    {.name = "unused-label",
     .meaning = "No TELEPORT names the LABEL, so it marks a place nothing jumps to.",
     .example = "LABEL nowhere\nFIRELN \"hi\"\nNUKE\n",
     .example_output = "hi\n",
     .example_message = "no TELEPORT jumps to the LABEL 'nowhere'",
     .mend = "Remove the LABEL, or TELEPORT to it from a line above."},
    {.name = "language-line",
     .meaning = "The command line's \" on line N\" counts only the lines it parses: comment and "
                "blank lines are dropped before they are counted, and a CHECK or CHECKFAIL line "
                "counts once for itself and once for the command it guards. The tools show the "
                "error on the file's own line, and this note gives the number the command line "
                "reports.",
     .example = "# greet\nFIRELN \"hi\"\n\nFIRELN hello\nNUKE\n",
     .example_report = "Interpreter exception: [Error: TEXT must be surrounded by \"'s on line 2] "
                       "reading script example.tnx\n",
     .example_message = "tarnix reports this as line 2: comment and blank lines are not counted, "
                        "and a CHECK line counts twice",
     .mend = "Nothing to mend: it says where the command line's line number points."},
    {.name = "carriage-return",
     .meaning = "A carriage return before the end of the line stays in it: in the command word, "
                "a name or after a text's closing quote. Where the whole file ends its lines in "
                "CR LF, `crlf-line-ends` mends them all.",
     .example = "FIRELN \"hi\"\nNUKE\r",
     .example_report = "Interpreter exception: [Illegal Command NUKE\r on line 2] reading script "
                       "example.tnx\n",
     .example_message = "the line ends in a carriage return, which stays part of its command: "
                        "save the file with LF line ends",
     .mend = "Remove the carriage return."},
    {.name = "tab-for-space",
     .meaning = "Only the space character is a blank: a tab outside a quoted text is part of the "
                "word before or after it. Given only where a space in the tab's place changes "
                "how the line is read.",
     .example = "FIRELN\t\"hi\"\nNUKE\n",
     .example_report = "Interpreter exception: [Illegal Command FIRELN\t\"HI\" on line 1] reading "
                       "script example.tnx\n",
     .example_message = "a tab does not separate words, only a space does: the tab is part of "
                        "the word before or after it",
     .mend = "Replace the tab by a space."},
    {.name = "line-of-spaces",
     .meaning = "Only empty lines and lines holding \"#\" are dropped. A line of spaces is kept "
                "and read as a command whose word is empty, which is an illegal command: the "
                "message shows nothing after \"Illegal Command\".",
     .example = "FIRELN \"a\"\n   \nNUKE\n",
     .example_report = "Interpreter exception: [Illegal Command  on line 2] reading script "
                       "example.tnx\n",
     .example_message = "this line holds only spaces: it is kept, unlike an empty line, and a "
                        "line without a command word is an illegal command",
     .mend = "Make the line empty."},
    {.name = "loop-head-space",
     .meaning = "A LOOP's name ends at the first space, and the head is everything after it. Its "
                "first character is dropped unread as the opening bracket, so with two spaces "
                "the second space is dropped and the \"(\" becomes part of the count.",
     .example = "LOOP spin  (5 TIMES)\nFIRELN \"x\"\nENDLOOP spin\nNUKE\n",
     .example_report = "Interpreter exception: [Error: Expected SIMPLE or DECIMAL variable on line "
                       "1] reading script example.tnx\n",
     .example_message = "the second space before the LOOP head is dropped as its opening "
                        "bracket, so the count is read from '(5': leave one space between the "
                        "name and '('",
     .mend = "Leave one space between the loop's name and \"(\"."},
    {.name = "glued-command-word",
     .meaning = "The command word is the line's first word up to a space, so a word glued to "
                "its operand (`FIRE\"hi\"`, `CHECK(a < 5)`) is no command word.",
     .example = "FIRE\"hi\"\nNUKE\n",
     .example_report = "Interpreter exception: [Illegal Command FIRE\"HI\" on line 1] reading "
                       "script example.tnx\n",
     .example_message = "a command word needs a space after it: did you mean 'FIRE \"hi\"'?",
     .mend = "Put a space after the command word."},
    {.name = "misspelt-command",
     .meaning = "The line's first word is no command word, but one letter more, less, changed "
                "or two swapped make one. In the command a CHECK or CHECKFAIL guards, only the "
                "commands that may be guarded are suggested.",
     .example = "FIRLN \"hi\"\nNUKE\n",
     .example_report = "Interpreter exception: [Illegal Command FIRLN on line 1] reading script "
                       "example.tnx\n",
     .example_message = "'FIRLN' is no command word: did you mean FIRELN?",
     .mend = "Correct the command word."},
    {.name = "unquoted-name",
     .meaning = "FIRE and FIRELN print a quoted text or a declared variable's value. An "
                "unquoted operand that names no variable is an error, and this one is one slip "
                "from a declared name.",
     .example = "SIMPLE count\nFIRELN cont\nNUKE\n",
     .example_report = "Interpreter exception: [Error: TEXT must be surrounded by \"'s on line 2] "
                       "reading script example.tnx\n",
     .example_message = "an unquoted text must be a declared name, and 'cont' is none: did you "
                        "mean 'count'?",
     .mend = "Correct the name, or quote the text."},
    {.name = "misspelt-name",
     .meaning = "Names are compared exactly, letter case included. The name the error is about "
                "is declared nowhere, but a declared name is one slip from it.",
     .example = "SIMPLE count\nFORCE Count = 1\nNUKE\n",
     .example_report = "Interpreter exception: [Error: Variable has not been declared on line 2] "
                       "reading script example.tnx\n",
     .example_message = "'Count' is not declared: did you mean 'count'?",
     .mend = "Write the name as it is declared."},
    {.name = "misspelt-label",
     .meaning = "A TELEPORT jumps forward only, to a LABEL of exactly its name; this one names "
                "none, but a LABEL below it is one slip from its name.",
     .example = "TELEPORT finsh\nFIRELN \"skipped\"\nLABEL finish\nNUKE\n",
     .example_report = "Interpreter exception: [Error: LABEL has not been declared on line 1] "
                       "reading script example.tnx\n",
     .example_message = "no LABEL 'finsh' stands below: did you mean 'finish'?",
     .mend = "Write the label as the LABEL line does."},
    {.name = "misspelt-loop",
     .meaning = "An ENDLOOP closes the LOOP of exactly its name on a line above it; this one "
                "names none, but a LOOP above is one slip from its name.",
     .example = "LOOP spin (2 TIMES)\nFIRELN \"x\"\nENDLOOP spn\nNUKE\n",
     .example_report = "Interpreter exception: [Error: LOOP has not yet been declared on line 3] "
                       "reading script example.tnx\n",
     .example_message = "no LOOP 'spn' stands above: did you mean 'spin'?",
     .mend = "Write the loop's name as the LOOP line does."},
    {.name = "exponent-sign",
     .meaning = "ENGAGE splits its expression at the first of *, /, + and - that it holds, so "
                "in `1e-5 - 1` the exponent's \"-\" is the operator and `1e` the left operand.",
     .example = "DECIMAL d\nENGAGE d = 1e-5 - 1\nNUKE\n",
     .example_report = "Interpreter exception: [Error: Expected SIMPLE or DECIMAL variable on line "
                       "2] reading script example.tnx\n",
     .example_message = "the exponent's sign is taken as ENGAGE's operator: write the number "
                        "without an exponent, or FORCE it into a DECIMAL variable first",
     .mend = "Write the number without an exponent (`0.00001`), or FORCE it into a DECIMAL "
             "variable first and compute with that."},
};

// A fenced block; a carriage return is shown as <CR>, which a terminal would act on, and
// a script that holds one is no block a reader can copy and run.
void append_block(std::string& text, std::string_view info, std::string_view body) {
    // Adds to what `text` holds already. `info` goes right after the opening backticks, where
    // Markdown takes it as the block's language word. The body must hold no line of three
    // backticks, which would close the block early.
    text.append("```").append(info).append("\n");
    // Copied one character at a time, since one character of the body may become four in the page.
    // Only the carriage return is replaced: a tab, as in the tab-for-space example, goes through
    // as it is, so a reader who copies that block still gets the tab.
    for (const char c : body) {
        if (c == '\r') {
            // The newline of a CR LF pair is kept, so a line NUKE that ends in CR LF is shown as
            // NUKE<CR> and the next line still starts on its own.
            text.append("<CR>");
        } else {
            text.push_back(c);
        }
    }
    // Looks at `body`, not at `text`: the carriage-return example ends in NUKE and a carriage
    // return, so its last character is no newline and one is added after the <CR>. Emptiness is
    // tested first because back() on an empty view is undefined; an empty body gets no newline,
    // and the closing fence stands right below the opening one.
    if (!body.empty() && body.back() != '\n') {
        text.push_back('\n');  // the fence stands on a line of its own
    }
    // The blank line parts the block from the paragraph after it, so callers append their next
    // text without a newline of their own.
    text.append("```\n\n");
}

}  // namespace

// Gives a view of the whole table in the order of its rows, without a copy. The array has static
// storage, so the span stays good for the rest of the program, and its length comes from the
// array, so a row added above is included at once.
std::span<const finding_explanation> finding_explanations() {
    return explanations;
}

// Builds the page from top to bottom in one string: heading, level with the rule's short
// explanation, meaning, the example part when the row has one, remedy, and how to silence the
// finding. Each part ends in a blank line except the last, which ends in a single newline, so a
// caller that joins several pages has to put the blank line between them. The rule's name must
// equal a row's name letter for letter, since the row found is used directly.
std::string long_explanation(const finding_rule& rule) {
    // Every rule has its explanation, as a test checks.
    const finding_explanation& long_text =
        *std::find_if(std::begin(explanations), std::end(explanations),
                      [&rule](const finding_explanation& each) { return each.name == rule.name; });
    // `long_text` refers into the static table, so no row is copied. If two rows had the same
    // name, the search would stop at the first and the second would not show here.
    std::string text = "## ";
    text.append(rule.name).append("\n\n");
    // The article has to fit the word that severity_name gives: "An " for an error, "A " for the
    // other levels. A new level whose name begins with a vowel has to join this test.
    text.append(rule.level == severity::error ? "An " : "A ").append(severity_name(rule.level));
    text.append(". ");
    // This text comes from the rule and the next one from the table row. They are read one after
    // the other, so a change to either has to be checked against the other.
    text.append(rule.explanation).append("\n\n");
    text.append(long_text.meaning).append("\n\n");
    // A row without an example gives a page without the whole middle part: output, report and
    // message are left out with it, even if the row filled them. unreadable-file is such a row,
    // since its finding is about a path and no script could show it; its page goes straight from
    // the meaning to the remedy.
    if (!long_text.example.empty()) {
        // One test on the script decides for the whole row. A carriage return anywhere in it, as
        // in crlf-line-ends and carriage-return, means the block will show <CR> and cannot be
        // copied and run. The answer picks the lead-in sentence and the language words of the
        // blocks below, so that they agree.
        const bool runnable = long_text.example.find('\r') == std::string_view::npos;
        if (!runnable) {
            // This sentence names the mark that append_block writes: if <CR> changes in one place,
            // the other has to follow.
            text.append("For example, where `<CR>` stands for a carriage return:\n\n");
        } else {
            text.append("For example:\n\n");
        }
        // A script that shows <CR> is tagged "text", so whoever picks out blocks by the word
        // "tarnix" gets only scripts that stand here exactly as the row gives them.
        append_block(text, runnable ? "tarnix" : "text", long_text.example);
        // Decides whether the page has an output block. With output alone, as in unused-label, it
        // has one; with output and a report, as in run-error, it has one and the report follows;
        // with a report alone, as in parse-error, the block is left out and the report's lead-in
        // says that nothing is printed. With neither, an empty block is written, so the reader
        // still learns the outcome.
        if (!long_text.example_output.empty() || long_text.example_report.empty()) {
            text.append(long_text.example_output.empty() ? "It prints nothing:\n\n"
                                                         : "It prints:\n\n");
            // Apart from carriage returns the output is shown just as the row gives it: for
            // value-fixed-in-loop the block holds two lines, "first" and "first", one for each
            // pass.
            append_block(text, runnable ? "output" : "text", long_text.example_output);
        }
        // A report is what goes to standard error, so it gets a block apart from the output. A row
        // whose script ends without an error leaves the field empty and has no such block.
        if (!long_text.example_report.empty()) {
            // The lead-in goes on from what stands above it. For run-error the block with "start"
            // has just been shown, so it reads "and reports:"; for parse-error no output block was
            // written, so it has to tell both things at once. It tests the same field as the
            // output block above, and the two tests must stay in step.
            text.append(long_text.example_output.empty() ? "It prints nothing, and reports:\n\n"
                                                         : "and reports:\n\n");
            // The tag depends on the script and not on the report: the report of carriage-return
            // holds a carriage return too, but it is tagged "text" because the example does.
            append_block(text, runnable ? "stderr" : "text", long_text.example_report);
        }
        // Appended without a test, so a row that gives an example has to give example_message as
        // well, or the sentence would stop after its colon. The blank line closes the example
        // part.
        text.append("`tarnix-check` says: ").append(long_text.example_message).append("\n\n");
    }
    // Stands outside the example's condition, so the page of unreadable-file has it too. Each row
    // fills this field; one that did not would leave an empty paragraph here.
    text.append(long_text.mend).append("\n\n");
    // The page ends in one of two ways, chosen by the level alone. This is the same test that
    // picks the article near the top, so the two statements about the level agree.
    if (rule.level == severity::error) {
        text.append("An error cannot be silenced.\n");
    } else {
        // The name goes into the option as it stands, so for unused-label the reader sees
        // tarnix-check --disable unused-label and can copy it. The backtick opened in this literal
        // is closed at the start of the literal after the name, so the two pieces have to change
        // together.
        text.append("To leave it out, give `tarnix-check --disable ")
            .append(rule.name)
            .append(
                "`, or the name in the editor server's `disable` initialization option. It "
                "cannot be silenced on one line only: a line that holds \"#\" is dropped whole, "
                "so no comment can stand beside a command.\n");
    }
    return text;
}

}  // namespace tarnix
