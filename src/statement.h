// Variables, the name tables, and one statement class per command.
//
// Every statement does its command's work in its constructor, while the script is
// parsed; execute() does only the run-time step and returns the index of the next
// statement. A statement at index i has line_number i + 1, so returning line_number
// continues with the following statement.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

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

// Names are case-sensitive; std::less<> lets lookups take a string_view without a copy.
using variable_table = std::map<std::string, std::unique_ptr<variable>, std::less<>>;
using label_table = std::map<std::string, int, std::less<>>;
using loop_table = std::map<std::string, int, std::less<>>;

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

using statement_ptr = std::unique_ptr<statement>;

// An index that no statement list contains: returning it ends the run.
constexpr int end_of_run = -1;

class nuke : public statement {
  public:
    explicit nuke(int line_number) : statement(line_number) {}
    int execute() override;
};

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
    var(int line_number, variable_table& variables, std::string_view text, int type_tag);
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
};

class endloop : public statement {
  public:
    endloop(int line_number, std::string_view text, const loop_table& loops, int& loop_counter);
    int execute() override;

  private:
    int& loop_counter;
    int target;
};

}  // namespace tarnix
