// A text as a command-line tool shows it on one line of a terminal: a path or a message
// that holds control characters is shown, not obeyed.
#pragma once

#include <string>
#include <string_view>

namespace tarnix {

// `text` with \n, \r and \t escaped so; any other byte below 0x20, and DEL, as \xHH;
// the C1 controls U+0080 to U+009F, which some terminals obey, as their two UTF-8 bytes
// \xC2\xHH. A backslash stands for itself, so that a Windows path reads as it is.
std::string terminal_text(std::string_view text);

}  // namespace tarnix
