/*
 * Runs the program under test in a forked child whose output streams go to temporary files, then
 * reads them back once the child has ended. Files hold output of any length without the parent
 * having to drain it meanwhile. The command comes from the environment or the build, and the child
 * adds the caller's arguments to it.
 */
#include "process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarnix_test {

namespace {

std::string read_all(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// A fresh file for one stream of the child; removed again by the caller.
std::filesystem::path capture_file(const char* stream_name) {
    std::string pattern = (std::filesystem::temp_directory_path() /
                           (std::string("tarnix-") + stream_name + "-XXXXXX"))
                              .string();
    // Creates the file and writes its final name into `pattern`. It must exist from here on, as
    // the child opens it without O_CREAT.
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        throw std::runtime_error("cannot create a capture file");
    }
    close(descriptor);
    return pattern;
}

[[noreturn]] void exec_child(const std::filesystem::path& directory,
                             const std::vector<std::string>& arguments,
                             const std::filesystem::path& output_path,
                             const std::filesystem::path& error_path,
                             unsigned long long memory_limit_bytes, bool one_stream) {
    const int output = open(output_path.c_str(), O_WRONLY | O_TRUNC);
    // Sharing one descriptor also shares the file offset, so writes to both streams follow each
    // other; a second open would start at offset 0 and overwrite.
    const int error = one_stream ? output : open(error_path.c_str(), O_WRONLY | O_TRUNC);
    const int input = open("/dev/null", O_RDONLY);
    if (output < 0 || error < 0 || input < 0 || dup2(output, 1) < 0 || dup2(error, 2) < 0 ||
        dup2(input, 0) < 0 || chdir(directory.c_str()) != 0) {
        _exit(127);
    }
    if (memory_limit_bytes != 0) {
        // Soft and hard limit alike; both stay in force across execvp.
        const rlimit limit{memory_limit_bytes, memory_limit_bytes};
        setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<std::string> words = tarnix_command();
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        // argv points into the strings of `words`, which must stay unchanged until execvp.
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; the caller then sees exit status 127, as for a failed setup
    // above.
    _exit(127);
}

}  // namespace

std::vector<std::string> tarnix_command() {
    const char* given = std::getenv("TARNIX_TEST_COMMAND");
    if (given == nullptr || *given == '\0') {
        return {TARNIX_BINARY};
    }
    std::vector<std::string> words;
    // Splits at whitespace only: "node a.js" gives two words, and quotes do not group.
    std::istringstream split(given);
    for (std::string word; split >> word;) {
        words.push_back(word);
    }
    return words;
}

bool testing_the_built_binary() {
    const char* given = std::getenv("TARNIX_TEST_COMMAND");
    return given == nullptr || *given == '\0';
}

process_result run_tarnix(const std::filesystem::path& directory,
                          const std::vector<std::string>& arguments,
                          unsigned long long memory_limit_bytes, bool one_stream) {
    const std::filesystem::path output_path = capture_file("out");
    const std::filesystem::path error_path = capture_file("err");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot start tarnix");
    }
    if (child == 0) {
        exec_child(directory, arguments, output_path, error_path, memory_limit_bytes, one_stream);
    }
    int status = 0;
    // The capture files are complete only once the child has ended, so this comes before reading
    // them.
    waitpid(child, &status, 0);
    process_result result;
    result.standard_output = read_all(output_path);
    result.standard_error = read_all(error_path);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::filesystem::remove(output_path);
    std::filesystem::remove(error_path);
    return result;
}

}  // namespace tarnix_test
