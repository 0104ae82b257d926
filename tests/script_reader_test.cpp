#include "script_reader.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform.h"

namespace tarnix {
namespace {

std::string joined(std::string bytes) {
    bytes.resize(join_crlf_line_ends(bytes.data(), bytes.size()));
    return bytes;
}

TEST(script_reader, joins_only_a_carriage_return_that_a_newline_follows) {
    const struct {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"NUKE\n", "NUKE\n"},
        {"FIRELN \"a\"\r\nNUKE\r\n", "FIRELN \"a\"\nNUKE\n"},
        {"\r\n\r\n", "\n\n"},
        {"a\rb\n", "a\rb\n"},        // a lone CR stays
        {"a\r\r\nb", "a\r\nb"},      // of two, only the one before the newline goes
        {"NUKE\r", "NUKE\r"},        // a CR at the very end has no newline after it
        {"\n\r", "\n\r"},            // nor a CR after a newline
        {"a\x1a\r\nb", "a\x1a\nb"},  // Ctrl-Z is a byte like any other
        {std::string("\0\r\n\0", 4), std::string("\0\n\0", 3)},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(joined(test.bytes), test.expected) << test.bytes;
    }
}

// A file read from disk: CR LF is one line end where text files are written so, and
// bytes as they are elsewhere. Ctrl-Z never ends the file.
TEST(script_reader, reads_crlf_as_the_system_writes_text_files) {
    // A name of its own, since other builds' tests may run beside this one.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tarnix-reader-" + std::to_string(std::random_device()()) + ".tnx");
    const std::string bytes = "FIRELN \"a\rb\"\r\n\x1a\r\nNUKE\r\n";
    std::ofstream(path, std::ios::binary) << bytes;
    const padded_bytes contents = read_script_file(path.string());
    std::filesystem::remove(path);
    const std::string read(contents.view());
    EXPECT_EQ(read, platform::text_lines_end_with_crlf ? "FIRELN \"a\rb\"\n\x1a\nNUKE\n" : bytes);
    EXPECT_EQ(std::string(contents.data() + read.size(), padded_bytes::padding),
              std::string(padded_bytes::padding, '\0'));
}

}  // namespace
}  // namespace tarnix
