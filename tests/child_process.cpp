/*
 * Starts the tarnix command with fork and exec, points its standard streams at files, pipes or
 * nothing, and gathers a result once it has ended. A captured file is read back after the child is
 * reaped, while a pipe is read as the child runs, in a callback handed to the shared runner. The
 * parent closes its copies of the child's descriptors soon after the fork, since a pipe reader
 * sees end of file once the last write end is gone. Waiting comes after reading because a child
 * blocked on a full pipe could not end.
 */
#include "child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace tarnix_test {

namespace {

using std::chrono::steady_clock;

std::string read_all(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// A fresh file for one stream of the child; removed again by the caller.
std::filesystem::path capture_file(const char* stream_name) {
    // mkstemp replaces the six X's in place, so the pattern has to be a writable string;
    // afterwards it holds the name of a file that already exists.
    std::string pattern = (std::filesystem::temp_directory_path() /
                           (std::string("tarnix-") + stream_name + "-XXXXXX"))
                              .string();
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        throw std::runtime_error("cannot create a capture file");
    }
    // Callers reopen the file by name through open_for_child, which adds the close-on-exec flag
    // that mkstemp's own descriptor lacks.
    close(descriptor);
    return pattern;
}

// Opens `path` for the child; the descriptor does not outlive an exec.
int open_for_child(const std::filesystem::path& path, int flags) {
    // Without O_CREAT in `flags`, the file or device must already exist; a missing one ends in the
    // exception.
    const int descriptor = open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0) {
        throw std::runtime_error("cannot open " + path.string());
    }
    return descriptor;
}

// What the child's standard streams are: descriptors of the parent (-1: closed).
struct child_streams {
    int output = -1;
    // Unlike output, this must be an open descriptor: dup2 of -1 fails, and the child then exits
    // with 127.
    int error = -1;
    bool ignore_broken_pipe_signal = false;
    // 0 leaves the address space uncapped.
    unsigned long long memory_limit_bytes = 0;
};

// Runs in the forked child and never returns: either the command replaces the process or it ends
// with status 127, the shell's status for a command not found. _exit skips the exit handlers and
// stream flushing copied from the parent.
[[noreturn]] void exec_child(const std::filesystem::path& directory,
                             const std::vector<std::string>& arguments,
                             const child_streams& streams) {
    const int input = open("/dev/null", O_RDONLY);
    // dup2 gives the copies on 0, 1 and 2 no close-on-exec flag, so they survive the exec although
    // the descriptors they came from were opened with it.
    if (input < 0 || dup2(input, 0) < 0 || dup2(streams.error, 2) < 0 ||
        chdir(directory.c_str()) != 0) {
        _exit(127);
    }
    if (streams.output < 0) {
        close(1);
    } else if (dup2(streams.output, 1) < 0) {
        _exit(127);
    }
    // An ignored signal stays ignored across an exec, so the default is set explicitly too;
    // otherwise the child would inherit whatever the test process had chosen.
    signal(SIGPIPE, streams.ignore_broken_pipe_signal ? SIG_IGN : SIG_DFL);
    if (streams.memory_limit_bytes != 0) {
        // Soft and hard limit are equal, so an unprivileged child cannot raise its cap again. The
        // limit carries over the exec.
        const rlimit limit{streams.memory_limit_bytes, streams.memory_limit_bytes};
        setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<std::string> words = tarnix_command();
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into the strings of `words`, which must therefore stay unchanged until the exec.
    // The extra slot is for the null pointer that ends the list.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

pid_t start_child(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                  const child_streams& streams) {
    // Empties the stdio buffers first, so that the child does not start with a copy of text the
    // parent has yet to write.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot start tarnix");
    }
    if (child == 0) {
        exec_child(directory, arguments, streams);
    }
    return child;
}

// WNOWAIT leaves an ended child unreaped, so that wait_for can still collect its status and usage.
// With WNOHANG, si_pid stays 0 when the child has not ended.
bool still_running(pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

double seconds_of(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Waits for the child, killing it at `deadline`, and fills in how it ended.
void wait_for(pid_t child, steady_clock::time_point deadline, process_result& result) {
    int status = 0;
    rusage usage{};
    // A deadline of max() makes wait4 block until the child ends, so the loop body is not entered.
    // Otherwise wait4 returns 0 while the child runs, and the loop polls every 2 ms.
    const bool waits_forever = deadline == steady_clock::time_point::max();
    while (wait4(child, &status, waits_forever ? 0 : WNOHANG, &usage) == 0) {
        if (steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            // The killed child still has to be reaped, this time blocking; that also supplies the
            // status and usage read below.
            wait4(child, &status, 0, &usage);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // An exit with status 3 gives exit_status 3 and signal 0; a death by SIGKILL gives exit_status
    // -1 and signal 9.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.processor_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    result.peak_resident_bytes = static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // KiB on Linux
}

// Runs the child with standard error captured; `output` is its standard output, and
// `read_output` (if any) reads the other end of it while the child runs.
template <typename Reader>
process_result run_capturing_error(const std::filesystem::path& directory,
                                   const std::vector<std::string>& arguments, int output,
                                   bool ignore_broken_pipe_signal, steady_clock::duration deadline,
                                   Reader read_output) {
    const std::filesystem::path error_path = capture_file("err");
    const int error = open_for_child(error_path, O_WRONLY | O_TRUNC);
    const pid_t child =
        start_child(directory, arguments, {output, error, ignore_broken_pipe_signal, 0});
    // These copies must be gone before read_output runs: while the parent held a write end, its
    // read would never reach end of file.
    close(error);
    if (output >= 0) {
        close(output);
    }
    // The time counts from here, so whatever read_output spends is taken off what wait_for has
    // left.
    const steady_clock::time_point end = steady_clock::now() + deadline;
    process_result result;
    read_output(child, result);
    wait_for(child, end, result);
    result.standard_error = read_all(error_path);
    std::filesystem::remove(error_path);
    return result;
}

void read_nothing(pid_t, process_result&) {}

// A pipe whose ends do not outlive an exec; [0] reads, [1] writes.
struct pipe_ends {
    // There is no destructor: run_capturing_error closes the write end, and the run that made the
    // pipe closes the read end.
    pipe_ends() {
        if (pipe2(ends, O_CLOEXEC) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
    }
    int ends[2];
};

}  // namespace

std::vector<std::string> tarnix_command() {
    const char* given = std::getenv("TARNIX_TEST_COMMAND");
    // An empty variable counts as unset. Splitting knows no quoting: "emulator tarnix.exe" gives
    // two words, and a path with a blank in it would be split as well.
    if (given == nullptr || *given == '\0') {
        return {TARNIX_BINARY};
    }
    std::vector<std::string> words;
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

bool testing_a_windows_program() {
    const std::vector<std::string> words = tarnix_command();
    // Looks at each word, since the program may follow the name of an emulator. The comparison is
    // case-sensitive.
    return std::any_of(words.begin(), words.end(),
                       [](const std::string& word) { return word.ends_with(".exe"); });
}

process_result run_tarnix(const std::filesystem::path& directory,
                          const std::vector<std::string>& arguments,
                          unsigned long long memory_limit_bytes, bool one_stream) {
    const std::filesystem::path output_path = capture_file("out");
    const std::filesystem::path error_path = capture_file("err");
    child_streams streams;
    streams.output = open_for_child(output_path, O_WRONLY | O_TRUNC);
    // Sharing one descriptor means sharing one file offset, so the two streams land in the order
    // written. The error file then stays empty, and so does standard_error.
    streams.error = one_stream ? streams.output : open_for_child(error_path, O_WRONLY | O_TRUNC);
    streams.memory_limit_bytes = memory_limit_bytes;
    const pid_t child = start_child(directory, arguments, streams);
    close(streams.output);
    if (!one_stream) {
        close(streams.error);
    }
    process_result result;
    // No deadline applies here: this waits as long as the child takes.
    wait_for(child, steady_clock::time_point::max(), result);
    result.standard_output = read_all(output_path);
    result.standard_error = read_all(error_path);
    std::filesystem::remove(output_path);
    std::filesystem::remove(error_path);
    return result;
}

process_result run_tarnix_with_output_to(const std::filesystem::path& directory,
                                         const std::vector<std::string>& arguments,
                                         const std::filesystem::path& path) {
    // The target is opened without O_TRUNC and is not read back, so standard_output stays empty in
    // the result.
    return run_capturing_error(directory, arguments, open_for_child(path, O_WRONLY), false,
                               default_deadline, read_nothing);
}

process_result run_tarnix_with_error_to(const std::filesystem::path& directory,
                                        const std::vector<std::string>& arguments,
                                        const std::filesystem::path& path) {
    // Does its own starting and waiting, because run_capturing_error would send standard error to
    // a capture file.
    const std::filesystem::path output_path = capture_file("out");
    const int output = open_for_child(output_path, O_WRONLY | O_TRUNC);
    const int error = open_for_child(path, O_WRONLY);
    const pid_t child = start_child(directory, arguments, {output, error, false, 0});
    close(output);
    close(error);
    process_result result;
    wait_for(child, steady_clock::now() + default_deadline, result);
    result.standard_output = read_all(output_path);
    std::filesystem::remove(output_path);
    return result;
}

process_result run_tarnix_with_output_closed(const std::filesystem::path& directory,
                                             const std::vector<std::string>& arguments) {
    return run_capturing_error(directory, arguments, -1, false, default_deadline, read_nothing);
}

process_result run_tarnix_into_leaving_reader(const std::filesystem::path& directory,
                                              const std::vector<std::string>& arguments,
                                              std::size_t bytes_read,
                                              bool ignore_broken_pipe_signal,
                                              steady_clock::duration deadline) {
    const pipe_ends pipe;
    // A reader that takes nothing is gone before the child starts: otherwise the child's
    // first writes could land in the pipe before the reader leaves.
    if (bytes_read == 0) {
        close(pipe.ends[0]);
    }
    return run_capturing_error(
        directory, arguments, pipe.ends[1], ignore_broken_pipe_signal, deadline,
        [&](pid_t, process_result& result) {
            // The read end was closed before the start; closing it again could hit an unrelated
            // descriptor that has since been given the same number.
            if (bytes_read == 0) {
                return;
            }
            char buffer[4096];
            while (result.standard_output.size() < bytes_read) {
                // Never asks for more than is still due: for 5000 bytes, a full first read of 4096
                // leaves 904 to ask for. End of file ends the loop early with fewer.
                const std::size_t wanted =
                    std::min(sizeof buffer, bytes_read - result.standard_output.size());
                const ssize_t got = read(pipe.ends[0], buffer, wanted);
                if (got <= 0) {
                    break;
                }
                result.standard_output.append(buffer, static_cast<std::size_t>(got));
            }
            close(pipe.ends[0]);
        });
}

process_result run_tarnix_into_slow_nonblocking_pipe(const std::filesystem::path& directory,
                                                     const std::vector<std::string>& arguments) {
    const pipe_ends pipe;
    // The flag belongs to the pipe's open file, which the child's standard output shares.
    fcntl(pipe.ends[1], F_SETFL, fcntl(pipe.ends[1], F_GETFL) | O_NONBLOCK);
    return run_capturing_error(directory, arguments, pipe.ends[1], false, default_deadline,
                               [&](pid_t, process_result& result) {
                                   char buffer[16384];
                                   ssize_t got = 0;
                                   do {
                                       // At most 16384 bytes leave the pipe per pause of at least
                                       // 1 ms, so a child writing faster than about 16 MB a second
                                       // fills it. The read end itself stays blocking, so a read
                                       // of 0 means that the writers are gone.
                                       std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                       got = read(pipe.ends[0], buffer, sizeof buffer);
                                       if (got > 0) {
                                           result.standard_output.append(
                                               buffer, static_cast<std::size_t>(got));
                                       }
                                   } while (got > 0);
                                   close(pipe.ends[0]);
                               });
}

process_result run_tarnix_into_pipe(const std::filesystem::path& directory,
                                    const std::vector<std::string>& arguments,
                                    const std::string& awaited) {
    const pipe_ends pipe;
    return run_capturing_error(
        directory, arguments, pipe.ends[1], false, default_deadline,
        [&](pid_t child, process_result& result) {
            char buffer[16384];
            for (ssize_t got; (got = read(pipe.ends[0], buffer, sizeof buffer)) > 0;) {
                result.standard_output.append(buffer, static_cast<std::size_t>(got));
                // Checked after each read, on all the text so far, so the awaited text may arrive
                // in pieces. After the kill the loop goes on to end of file, which keeps what was
                // still in the pipe.
                if (result.standard_output.ends_with(awaited) && still_running(child)) {
                    result.running_when_awaited_text_was_read = true;
                    kill(child, SIGKILL);
                }
            }
            close(pipe.ends[0]);
        });
}

std::string run_tarnix_side_by_side(const std::filesystem::path& directory,
                                    const std::vector<std::string>& arguments, int processes) {
    const std::filesystem::path log_path = capture_file("log");
    // With O_APPEND each write goes to the current end of the file, so the children do not
    // overwrite one another.
    const int log = open_for_child(log_path, O_WRONLY | O_APPEND);
    std::vector<pid_t> children;
    children.reserve(static_cast<std::size_t>(processes));
    for (int i = 0; i < processes; ++i) {
        children.push_back(start_child(directory, arguments, {log, log, false, 0}));
    }
    close(log);
    for (const pid_t child : children) {
        process_result result;
        // Each child gets a fresh deadline when its turn to be waited for comes. One killed for
        // overrunning has exit_status -1 and so fails the test below.
        wait_for(child, steady_clock::now() + default_deadline, result);
        EXPECT_NE(result.exit_status, -1) << "a child ended by signal " << result.signal;
    }
    std::string contents = read_all(log_path);
    std::filesystem::remove(log_path);
    return contents;
}

process_result run_tarnix_within(const std::filesystem::path& directory,
                                 const std::vector<std::string>& arguments,
                                 steady_clock::duration deadline) {
    const std::filesystem::path output_path = capture_file("out");
    // The descriptor opened here is closed by run_capturing_error; the file is read only after the
    // child has been reaped.
    process_result result =
        run_capturing_error(directory, arguments, open_for_child(output_path, O_WRONLY | O_TRUNC),
                            false, deadline, read_nothing);
    result.standard_output = read_all(output_path);
    std::filesystem::remove(output_path);
    return result;
}

}  // namespace tarnix_test
