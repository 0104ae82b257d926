// The one layout of a script, which tarnix-fmt, the editor server and the page all give:
// every command word the command table knows in upper case (a guarded command's too),
// one space after it, no spaces at the end of a line, and the lines between a LOOP and
// the ENDLOOP that closes it indented by four spaces per open loop. Everything else
// stays byte for byte: the operands' inner spacing, tabs, carriage returns, empty lines,
// lines of spaces, every line holding a "#", every line after the first error, and the
// number of lines. The result is proved by analysing it: it must do what the text does
// (the same facts of every command and the same first error); a changed line that
// breaks the proof stays as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tarnix/finding.h"

namespace tarnix {

struct format_options {
    // How the script is read, which decides what it does and so what the proof compares:
    // as a text, whose carriage return before a newline stays in its line (the editor
    // server's documents, the page), or as the command line reads a file on this system,
    // which on Windows ends a line at each CR LF. Either way every carriage return stays.
    bool read_as_file = false;
};

// `text` in the layout. Formatting the result again changes nothing. Throws what the
// analysis throws for a text it cannot hold (larger than 4 GiB, or out of memory).
std::string format_script(std::string_view text, const format_options& options = {});

// The edits that bring the file lines `first_line` to `last_line` of `text` into the
// layout (1-based, both included; lines outside the text are ignored), indented as the
// whole script is and proved as format_script's are: one edit per line that changes,
// its range that line without its newline (and, read as a file on Windows, without the
// carriage return of its CR LF), in the order of the text. An editor's formatting of a
// selection, or of the whole document from 1 to INT_MAX.
std::vector<text_edit> format_edits(std::string_view text, int first_line, int last_line,
                                    const format_options& options = {});

}  // namespace tarnix
