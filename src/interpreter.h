// One interpreter runs one script: it reads the file, parses every line into a
// statement (the dispatcher picks the class by the command word), then runs the
// statements by index.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "statement.h"

namespace tarnix {

// The line around a script's banner, and after a run that went to its end.
inline constexpr std::string_view dashes = "------------------------------";

class abstract_interpreter {
  public:
    abstract_interpreter() = default;
    virtual ~abstract_interpreter() = default;
    abstract_interpreter(const abstract_interpreter&) = delete;
    abstract_interpreter& operator=(const abstract_interpreter&) = delete;

    // The run pass; writes the closing dashes after a complete run.
    virtual void run() = 0;

    // The parse pass: every line, in order, becomes a statement.
    void parse();

  protected:
    virtual bool is_end_of_script() const = 0;
    // The view stays valid until the next call.
    virtual std::string_view do_get_next_line() = 0;
    virtual statement_ptr do_parse_statement(std::string_view line, int line_number) = 0;
    virtual void do_append_new_statement(statement_ptr& new_statement) = 0;
};

// Memory for an interpreter's arena. Large blocks are asked for with transparent huge
// pages: where they are only given on request, faulting in a big script's statements
// page by page costs more than parsing them.
class large_page_memory final : public std::pmr::memory_resource {
  private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

class interpreter final : public abstract_interpreter {
  public:
    // Reads the script file; a file that cannot be opened or read is an
    // interpreter_exception "Cannot open file: " + path.
    explicit interpreter(const std::string& path);

    // A script given as its text, for tests, fuzzing and benchmarks.
    struct script_text {
        std::string text;
    };
    explicit interpreter(const script_text& script);

    void run() override;

    // Ends the run after `limit` executed statements, for a harness that must finish
    // on any input; a script alone may loop two billion times.
    void set_step_limit(std::uint64_t limit) { step_limit = limit; }

  protected:
    bool is_end_of_script() const override;
    std::string_view do_get_next_line() override;
    statement_ptr do_parse_statement(std::string_view line, int line_number) override;
    void do_append_new_statement(statement_ptr& new_statement) override;

  private:
    struct command_row;
    static const command_row command_table[];
    static std::span<const command_row* const> rows_of_length(std::size_t length);

    // A new statement in the arena.
    template <typename Kind, typename... Arguments>
    statement_ptr make(Arguments&&... arguments) {
        std::pmr::polymorphic_allocator<> allocator(&arena);
        return statement_ptr(allocator.new_object<Kind>(std::forward<Arguments>(arguments)...));
    }

    // Finds the first line that is kept.
    void start_scan();
    // Finds the next line that is kept: not empty and without "#".
    void find_next_stored_line();
    // The command a CHECK or CHECKFAIL guards is the very next line parsed.
    void insert_guarded_line(std::string guarded_command);

    // Declared first so that everything allocated in them is gone before they are.
    large_page_memory arena_memory;
    std::pmr::string script;  // the file's bytes
    std::pmr::monotonic_buffer_resource arena;
    std::size_t scan_position = 0;  // where the search for the next stored line goes on
    std::size_t next_hash = 0;      // a "#" at or after the line being scanned, or npos
    std::string_view next_stored_line;
    bool has_next_stored_line = false;
    std::string pending_guarded_line;
    bool has_pending_guarded_line = false;
    std::string current_guarded_line;  // keeps the fetched guarded line alive while parsed

    variable_table variables{&arena_memory};
    label_table labels{&arena_memory};
    loop_table loops{&arena_memory};
    int loop_counter = 0;
    bool nuke_seen = false;
    bool last_check_result = false;
    bool in_check_command = false;
    std::uint64_t step_limit = std::numeric_limits<std::uint64_t>::max();

    // Declared last so that statements go before the tables they refer to.
    // Outside the arena, which could not reuse the blocks left behind as it grows.
    std::pmr::vector<statement_ptr> statements{&arena_memory};
};

}  // namespace tarnix
