// What a program's main needs of the system's standard streams: that bytes pass through
// them untranslated, and whether a person rather than a program is at one.
#pragma once

namespace tarnix::platform {

// Bytes pass through standard input, output and error as they are, with no newline
// translation.
void use_binary_standard_streams();

// Whether the descriptor is a terminal, where a person rather than a program types.
bool is_terminal(int descriptor);

}  // namespace tarnix::platform
