// Reads and parses a script on a thread of its own, so that a file that blocks (a FIFO
// that no one writes) holds up no request: the session goes on answering, and a thread
// still reading when the session ends is left to the end of the process.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "debuggee.h"

namespace tarnix::dap {

class script_loader {
  public:
    explicit script_loader(std::string path);
    script_loader(const script_loader&) = delete;
    script_loader& operator=(const script_loader&) = delete;

    // Waits at most `patience` for the script; whether it has been read.
    bool wait_for(std::chrono::milliseconds patience);
    // The script read, or the exception reading it threw (a script_failure for a script
    // that cannot run); once it has been read.
    parsed_script take();

  private:
    struct shared_state;
    std::shared_ptr<shared_state> state;
};

}  // namespace tarnix::dap
