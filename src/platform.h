// Everything that differs between the systems tarnix runs on, behind plain functions:
// large blocks of memory, writes to a descriptor, the processor clock and the
// standard streams' mode, the line ends of text files. Every other unit is portable
// C++, but for the script reader's `stat` of a file's size, which every supported
// system has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarnix/standard_streams.h"

namespace tarnix::platform {

// A block for a big, growing buffer (a script, a program, a name table): where the
// system offers huge pages they are asked for, since faulting in a big script's data
// page by page costs more than parsing it. Throws std::bad_alloc.
void* allocate_large(std::size_t bytes);
void release_large(void* block, std::size_t bytes);

// Writes all of `text` to `descriptor`, waiting when a non-blocking descriptor is full.
// Returns 0, or the system's error number of the write that failed.
int write_all(int descriptor, std::string_view text);

// The system's text for an error number.
std::string_view error_text(int error_number);

// Processor time used by this process, in seconds; negative when there is no clock.
double processor_seconds();

// Whether the system's text files end their lines with CR LF, so that a script read
// from a file has each CR LF read as one line end.
#if defined(_WIN32)
inline constexpr bool text_lines_end_with_crlf = true;
#else
inline constexpr bool text_lines_end_with_crlf = false;
#endif

// 128 bits from the system's source of randomness, for keyed hashing.
void random_key(std::uint64_t (&key)[2]);

}  // namespace tarnix::platform
