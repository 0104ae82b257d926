#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tarnix::fmt {

namespace fs = std::filesystem;

namespace {

// A new file that no other has the name of, open for writing, or -1 with errno set.
int create_new(const fs::path& path) {
#if defined(_WIN32)
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
}

// Writes all of `text`; returns 0 or the error number of the write that failed.
int write_all(int descriptor, std::string_view text) {
    while (!text.empty()) {
#if defined(_WIN32)
        const int written =
            _write(descriptor, text.data(),
                   static_cast<unsigned>(std::min<std::size_t>(text.size(), 1u << 30)));
#else
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
#endif
        if (written < 0) {
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Brings what was written to the disk and closes the file; returns 0 or an error number.
int sync_and_close(int descriptor) {
#if defined(_WIN32)
    const int synced = _commit(descriptor) == 0 ? 0 : errno;
    return _close(descriptor) == 0 ? synced : errno;
#else
    const int synced = ::fsync(descriptor) == 0 ? 0 : errno;
    return ::close(descriptor) == 0 ? synced : errno;
#endif
}

// A name beside `target` that no file is likely to have: hidden where a leading dot
// hides, and naming the program that left it should it ever stay.
fs::path temporary_beside(const fs::path& target) {
    static std::random_device source;
    const std::uint64_t bits = (std::uint64_t{source()} << 32) ^ source();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
    std::string name(1, '.');
    name += target.filename().string();
    name += ".tarnix-fmt-";
    name += hex;
    fs::path beside = target;
    beside.replace_filename(name);
    return beside;
}

}  // namespace

read_result read_stream(std::FILE* stream) {
    read_result read;
    char block[1 << 16];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, stream)) > 0;) {
        read.text.append(block, got);
    }
    if (std::ferror(stream)) {
        read.problem = std::strerror(errno);
    }
    return read;
}

read_result read_file(const std::string& path) {
    std::FILE* const file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return {{}, std::strerror(errno)};
    }
    read_result read = read_stream(file);
    std::fclose(file);
    return read;
}

std::optional<std::string> replace_file(const std::string& path, std::string_view text) {
    std::error_code error;
    fs::path target(path);
    if (fs::is_symlink(fs::symlink_status(target, error))) {
        target = fs::canonical(target, error);
        if (error) {
            return error.message();
        }
    }
    const fs::perms mode = fs::status(target, error).permissions();
    if (error) {
        return error.message();
    }
    fs::path temporary;
    int descriptor = -1;
    for (int attempt = 0; descriptor < 0; ++attempt) {
        temporary = temporary_beside(target);
        descriptor = create_new(temporary);
        if (descriptor < 0 && (errno != EEXIST || attempt == 99)) {
            return std::strerror(errno);
        }
    }
    const int write_problem = write_all(descriptor, text);
    const int close_problem = sync_and_close(descriptor);
    if (write_problem != 0 || close_problem != 0) {
        fs::remove(temporary, error);
        return std::strerror(write_problem != 0 ? write_problem : close_problem);
    }
    fs::permissions(temporary, mode, error);
    if (!error) {
        fs::rename(temporary, target, error);
    }
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return error.message();
    }
    return std::nullopt;
}

}  // namespace tarnix::fmt
