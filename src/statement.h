// Variables, the name tables, and one statement class per command.
//
// Every statement does its command's work in its constructor, while the script is
// parsed; execute() does only the run-time step and returns the index of the next
// statement. A statement at index i has line_number i + 1, so returning line_number
// continues with the following statement.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnix {

// Kinds of variable, as stored in variable::type_tag.
constexpr int simple_type = 1;
constexpr int decimal_type = 2;
constexpr int text_type = 3;

class variable {
  public:
    virtual ~variable() = default;
    variable(const variable&) = delete;
    variable& operator=(const variable&) = delete;

    std::string name;
    int type_tag;

  protected:
    variable(std::string name, int type_tag) : name(std::move(name)), type_tag(type_tag) {}
};

class vsimple : public variable {
  public:
    vsimple(std::string name, int value) : variable(std::move(name), simple_type), value(value) {}
    int value;
};

class vdecimal : public variable {
  public:
    vdecimal(std::string name, double value)
        : variable(std::move(name), decimal_type), value(value) {}
    double value;
};

class vtext : public variable {
  public:
    vtext(std::string name, std::string value)
        : variable(std::move(name), text_type), value(std::move(value)) {}
    std::string value;
};

// Statements and variables live in their interpreter's arena, which releases all of
// their memory at once; their owning pointers only run the destructor.
struct arena_delete {
    template <typename Object>
    void operator()(Object* object) const {
        std::destroy_at(object);
    }
};

using variable_ptr = std::unique_ptr<variable, arena_delete>;

// A table from names to values. Names are compared exactly, byte for byte. Nothing
// depends on the order of the entries, so it hashes: open addressing over a flat array
// of slots, which a script with hundreds of thousands of names needs to parse fast.
// Entries are only added, never removed or replaced. The table keeps a view of each
// name, so the text must live as long as the table: a variable's own name, or the
// name kept by the LABEL or LOOP statement that made the entry.
template <typename Value>
class name_table {
  public:
    explicit name_table(std::pmr::memory_resource* memory = std::pmr::new_delete_resource())
        : slots(memory), entries(memory) {}

    // The value stored under `name`, or nullptr; valid until the next insertion.
    const Value* find(std::string_view name) const {
        if (slots.empty()) {
            return nullptr;
        }
        const slot& found = slots[locate(name, hash_of(name))];
        return found.index == no_entry ? nullptr : &entries[found.index].value;
    }
    Value* find(std::string_view name) {
        return const_cast<Value*>(std::as_const(*this).find(name));
    }

    // Adds `value` under `name` unless the name is present; false then, and the
    // table is unchanged. `name` must outlive the table.
    bool insert(std::string_view name, Value value) {
        if (2 * (entries.size() + 1) > slots.size()) {
            grow();
        }
        const std::uint32_t hash = hash_of(name);
        slot& place = slots[locate(name, hash)];
        if (place.index != no_entry) {
            return false;
        }
        entries.push_back({name, std::move(value)});
        place = {static_cast<std::uint32_t>(entries.size() - 1), hash};
        return true;
    }

    std::size_t size() const { return entries.size(); }

  private:
    static constexpr std::uint32_t no_entry = 0xffffffff;
    struct slot {
        std::uint32_t index = no_entry;
        std::uint32_t hash = 0;
    };
    struct entry {
        std::string_view name;
        Value value;
    };

    // FNV-1a: names are short, and an inline loop beats a call to a general hash.
    static std::uint32_t hash_of(std::string_view name) {
        std::uint32_t hash = 2166136261u;
        for (const char c : name) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        return hash;
    }

    // The slot holding `name`, or the empty slot where it belongs.
    std::size_t locate(std::string_view name, std::uint32_t hash) const {
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const slot& candidate = slots[i];
            if (candidate.index == no_entry ||
                (candidate.hash == hash && entries[candidate.index].name == name)) {
                return i;
            }
        }
    }

    // Doubles the slots, which stay at most half full so that probes stay short.
    void grow() {
        std::pmr::vector<slot> old =
            std::exchange(slots, std::pmr::vector<slot>(std::max<std::size_t>(16, 2 * slots.size()),
                                                        slots.get_allocator()));
        const std::size_t mask = slots.size() - 1;
        for (const slot& moved : old) {
            if (moved.index == no_entry) {
                continue;
            }
            std::size_t i = moved.hash & mask;
            while (slots[i].index != no_entry) {
                i = (i + 1) & mask;
            }
            slots[i] = moved;
        }
    }

    std::pmr::vector<slot> slots;
    std::pmr::vector<entry> entries;
};

using variable_table = name_table<variable_ptr>;
using label_table = name_table<int>;
using loop_table = name_table<int>;

// Creates a variable in `arena` and enters it under its name; false when the name is
// taken, and then nothing changes.
template <typename Kind, typename Value>
bool declare_variable(variable_table& variables, std::pmr::monotonic_buffer_resource& arena,
                      std::string_view name, Value value) {
    std::pmr::polymorphic_allocator<> allocator(&arena);
    variable_ptr declared(allocator.new_object<Kind>(std::string(name), std::move(value)));
    const std::string_view own_name = declared->name;
    return variables.insert(own_name, std::move(declared));
}

class statement {
  public:
    explicit statement(int line_number) : line_number(line_number) {}
    virtual ~statement() = default;
    statement(const statement&) = delete;
    statement& operator=(const statement&) = delete;

    virtual int execute() = 0;

  protected:
    int line_number;
};

using statement_ptr = std::unique_ptr<statement, arena_delete>;

// An index that no statement list contains: returning it ends the run.
constexpr int end_of_run = -1;

class nuke : public statement {
  public:
    explicit nuke(int line_number) : statement(line_number) {}
    int execute() override;
};

// Where FIRE's text goes on its way to std::cout: a loop may print millions of short
// texts, and the stream's own path costs more than the rest of such a loop. Whatever
// writes to std::cout while scripts run must hand this on first.
class print_buffer {
  public:
    void write(std::string_view text) {
        if (text.size() <= sizeof pending - used) {
            std::memcpy(pending + used, text.data(), text.size());
            used += text.size();
            return;
        }
        write_beyond_room(text);
    }

    // Passes on what is pending: into std::cout's own buffer, or to the descriptor.
    void hand_on() {
        send({pending, used});
        used = 0;
    }

    // Writes what is pending out at once.
    void flush() {
        hand_on();
        if (descriptor < 0) {
            std::cout.rdbuf()->pubsync();
        }
    }

    // From now on the text goes straight to `file_descriptor`, with one write(2) per
    // flush: for a program whose std::cout writes there and is flushed whenever a
    // script runs, since then nothing waits in std::cout to come first.
    void write_to_descriptor(int file_descriptor) { descriptor = file_descriptor; }

  private:
    // Kept out of line, so that the common case stays a copy without a stack frame.
    [[gnu::noinline]] void write_beyond_room(std::string_view text);
    [[gnu::noinline]] void send(std::string_view text);

    char pending[1 << 14] = {};
    std::size_t used = 0;
    int descriptor = -1;
};

// The one buffer in front of std::cout.
print_buffer& printed_text();

// FIRE and FIRELN: the text is formed while parsing.
class fire : public statement {
  public:
    fire(int line_number, const variable_table& variables, std::string_view text, bool newline);
    int execute() override;

  private:
    std::string output;
    bool newline;
};

// STUN: a busy wait on the processor clock.
class stun : public statement {
  public:
    stun(int line_number, const variable_table& variables, std::string_view text);
    int execute() override;

  private:
    int seconds;
};

// The whole seconds of the pause that STUN's operand (milliseconds, as a literal or a
// SIMPLE or DECIMAL variable) asks for, truncated toward zero.
int pause_seconds(const variable_table& variables, std::string_view operand, int line_number);

// Spins until more than `seconds` whole seconds of processor time have passed;
// returns at once for a negative count.
void wait_processor_seconds(int seconds);

// STUN pauses through this function, wait_processor_seconds unless a test or fuzzing
// harness puts in its own so that no input can stall it. Returns the one replaced.
using pause_function = void (*)(int seconds);
pause_function set_stun_pause(pause_function pause);

// SIMPLE, DECIMAL and TEXT declarations.
class var : public statement {
  public:
    // The variable is made in `arena`, the interpreter's memory for statements and variables.
    var(int line_number, variable_table& variables, std::string_view text, int type_tag,
        std::pmr::monotonic_buffer_resource& arena);
    int execute() override { return line_number; }
};

class force : public statement {
  public:
    force(int line_number, variable_table& variables, std::string_view text);
    int execute() override { return line_number; }
};

class engage : public statement {
  public:
    engage(int line_number, variable_table& variables, std::string_view text);
    int execute() override { return line_number; }
};

// CHECK: runs the next statement when the condition held at parse time.
class check : public statement {
  public:
    check(int line_number, const variable_table& variables, std::string_view text,
          std::string& guarded_command, bool& result);
    int execute() override { return condition_holds ? line_number : line_number + 1; }

  private:
    bool condition_holds = false;
};

// CHECKFAIL: runs the next statement when the last CHECK parsed before it did not hold.
class checkfail : public statement {
  public:
    checkfail(int line_number, std::string_view text, std::string& guarded_command,
              bool last_result);
    int execute() override { return check_held ? line_number + 1 : line_number; }

  private:
    bool check_held;
};

class label : public statement {
  public:
    label(int line_number, label_table& labels, std::string_view text);
    int execute() override { return line_number; }

  private:
    std::string name;  // the key of this label's entry in the table
};

class teleport : public statement {
  public:
    teleport(int line_number, const label_table& labels, std::string_view text);
    int execute() override;

  private:
    std::string label_name;
    const label_table& labels;
};

class loop : public statement {
  public:
    loop(int line_number, std::string_view text, loop_table& loops, const variable_table& variables,
         int& loop_counter);
    int execute() override { return line_number; }

  private:
    std::string loop_name;  // the key of this loop's entry in the table
};

class endloop : public statement {
  public:
    endloop(int line_number, std::string_view text, const loop_table& loops, int& loop_counter);
    int execute() override;

  private:
    int& loop_counter;
    int body_start;  // the statement after the LOOP, where the LOOP would pass on to
};

}  // namespace tarnix
