#include "script_generator.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace tarnix_test {

namespace {

// splitmix64: small, fast, and the same everywhere.
class random_sequence {
  public:
    explicit random_sequence(std::uint64_t seed) : state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    // A number in [0, bound); bound > 0. The bias of the modulo is too small to matter.
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }
    bool percent(int chance) { return below(100) < chance; }
    template <typename Each>
    const Each& pick(const std::vector<Each>& from) {
        return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
    }

  private:
    std::uint64_t state;
};

enum class kind { simple, decimal, text };

struct declared {
    std::string name;
    kind of;
    // Given only small literals by FORCE, so that a LOOP may take its count from it and
    // the run stays short.
    bool small;
};

constexpr std::array<std::string_view, 4> words = {"alpha", "beta", "gamma", "delta"};
constexpr std::array<std::string_view, 4> comparisons = {"<", ">", "==", "!="};

class script_writer {
  public:
    script_writer(std::uint64_t seed, const generator_options& options)
        : random(seed), options(options) {
        if (options.error_midway) {
            error_at = random.below(std::max(1, options.commands));
        }
    }

    generated_script write() {
        int budget = options.commands;
        block(0, budget);
        while (!pending_labels.empty()) {
            place_label();
        }
        command("NUKE", "");
        return {std::move(text), error_file_line};
    }

  private:
    // Commands until the budget is spent; a loop's body is a block of its own.
    void block(int depth, int& budget) {
        while (budget > 0) {
            --budget;
            if (made == error_at) {
                ++made;
                error_line();
                continue;
            }
            ++made;
            if (!pending_labels.empty() && random.percent(15)) {
                place_label();
            }
            // The choices from 84 up open a loop, where one may open.
            const bool may_loop = depth < options.loop_depth && budget > 0;
            const int choice = random.below(may_loop ? 100 : 84);
            if (choice < 22) {
                fire();
            } else if (choice < 32) {
                declare(static_cast<kind>(random.below(3)));
            } else if (choice < 42) {
                force();
            } else if (choice < 52) {
                command("ENGAGE", engage_operand());
            } else if (choice < 66) {
                check();
            } else if (choice < 71) {
                command("CHECKFAIL", guardable());
            } else if (choice < 78) {
                command("TELEPORT", jump_label());
            } else if (choice < 82) {
                command("STUN", stun_operand());
            } else if (choice < 84) {
                place_unused_label();
            } else {
                loop(depth, budget);
            }
        }
    }

    void loop(int depth, int& budget) {
        const std::string name = std::string("l").append(std::to_string(++names));
        command("LOOP", name + " (" + loop_count() + " TIMES)");
        loops.push_back(name);
        int body = 1 + random.below(std::min(budget, 10));
        budget -= body;
        block(depth + 1, body);
        command("ENDLOOP", name);
        if (random.percent(10)) {
            // Another ENDLOOP of the same loop, a little further on: it goes back too.
            fire();
            command("ENDLOOP", name);
        }
    }

    // The lines that make the script fail: all but the TELEPORTs fail as they are parsed,
    // and many are slips of the hand that a checker's note can mend.
    void error_line() {
        std::vector<std::string> failing = {
            "BOGUS 1",
            "FIRELN undeclared",
            "FORCE nothere = 1",
            "SIMPLE 9lives",
            "LOOP broken 3 TIMES",
            "ENDLOOP neverseen",
            "CHECK (nothere < 1) NUKE",
            "   ",
            "NUKEE",
            "LOOP l" + std::to_string(++names) + "  (3 TIMES)",
            "FIRLN \"" + marker(++markers) + "\"",
            "FIRE\"" + marker(++markers) + "\"",
            "FIRELN\t\"" + marker(++markers) + "\"",
        };
        if (!variables.empty()) {
            const std::string name = random.pick(variables).name;
            failing.push_back("FIRELN " + slip(name));
            failing.push_back("FORCE " + slip(name) + " = 1");
            failing.push_back("CHECK (" + slip(name) + " < 1) NUKE");
            failing.push_back("CHECK (" + name + " == " + name + ") FIRLN \"x\"");
        }
        if (const declared* simple = some(kind::simple)) {
            failing.push_back("ENGAGE " + simple->name + " = " + slip(simple->name) + " + 1");
            failing.push_back("ENGAGE " + simple->name + " = " + simple->name + " / 0");
            failing.push_back("TEXT " + simple->name);
        }
        if (!loops.empty()) {
            failing.push_back("ENDLOOP " + slip(random.pick(loops)));
        }
        // A TELEPORT to a label that no line declares, or a slip of one that a TELEPORT
        // waits for further down.
        const std::string jump = !pending_labels.empty() && random.percent(50)
                                     ? "TELEPORT " + slip(random.pick(pending_labels))
                                     : "TELEPORT nowhere";
        // A third of them fail at run time, if the run reaches them.
        add_line(random.percent(30) ? jump : random.pick(failing));
        error_file_line = line_count;
    }

    // A slip of the hand that no name of the script is: a letter more, or the first in
    // upper case (every name starts in lower case and ends in a digit).
    std::string slip(std::string name) {
        if (random.percent(50)) {
            return name + "x";
        }
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        return name;
    }

    void fire() {
        const bool newline = random.percent(60);
        const declared* shown = variables.empty() || !random.percent(15)
                                    ? nullptr
                                    : &variables[static_cast<std::size_t>(
                                          random.below(static_cast<int>(variables.size())))];
        command(newline ? "FIRELN" : "FIRE",
                shown != nullptr ? shown->name
                                 : std::string("\"").append(marker(++markers)).append("\""));
    }

    // Copies, since declaring more moves the list.
    declared declare(kind of, bool may_be_small = true) {
        static constexpr std::array<std::string_view, 3> prefix = {"s", "d", "t"};
        static constexpr std::array<std::string_view, 3> word = {"SIMPLE", "DECIMAL", "TEXT"};
        const auto index = static_cast<std::size_t>(of);
        const std::string name = std::string(prefix[index]) + std::to_string(++names);
        command(word[index], name);
        variables.push_back({name, of, may_be_small && of == kind::simple && random.percent(40)});
        return variables.back();
    }

    // A variable of the kind, declared now when there is none.
    declared variable_of(kind of, bool small_allowed = true) {
        std::vector<std::size_t> candidates;
        for (std::size_t i = 0; i < variables.size(); ++i) {
            if (variables[i].of == of && (small_allowed || !variables[i].small)) {
                candidates.push_back(i);
            }
        }
        if (candidates.empty() || random.percent(10)) {
            return declare(of, small_allowed);
        }
        return variables[random.pick(candidates)];
    }

    const declared* some(kind of) const {
        for (const declared& each : variables) {
            if (each.of == of) {
                return &each;
            }
        }
        return nullptr;
    }

    std::string literal(kind of, bool small) {
        switch (of) {
            case kind::simple:
                return std::to_string(small ? random.below(6) - 1 : random.below(40) - 10);
            case kind::decimal:
                return std::to_string(random.below(20)) + "." + std::to_string(random.below(10));
            case kind::text:
                return std::string("\"")
                    .append(words[static_cast<std::size_t>(random.below(4))])
                    .append("\"");
        }
        return {};
    }

    void force() {
        const declared target = variable_of(static_cast<kind>(random.below(3)));
        std::string value = literal(target.of, target.small);
        if (target.of == kind::text && random.percent(30)) {
            value = variable_of(kind::text).name;
        }
        command("FORCE", target.name + " = " + value);
    }

    std::string engage_operand() {
        const kind of = random.percent(70) ? kind::simple : kind::decimal;
        const declared target = variable_of(of, false);
        const char operation = "+-*/"[random.below(4)];
        const auto operand = [&](bool right) {
            if (random.percent(50) && !(right && operation == '/')) {
                return variable_of(of).name;
            }
            // A divisor that is never zero; no sign, so that the operator stays the one.
            return of == kind::simple ? std::to_string(1 + random.below(9))
                                      : std::to_string(1 + random.below(9)) + ".5";
        };
        const std::string left = operand(false);
        const std::string right = operand(true);
        return target.name + " = " + left + " " + operation + " " + right;
    }

    void check() {
        const declared left = variable_of(static_cast<kind>(random.below(3)));
        std::string right = literal(left.of, false);
        if (random.percent(30)) {
            right = variable_of(left.of).name;
        }
        const std::string condition =
            left.name + " " + std::string(comparisons[static_cast<std::size_t>(random.below(4))]) +
            " " + right;
        command("CHECK", "(" + condition + ") " + guardable());
    }

    // A command that a CHECK or CHECKFAIL may guard, as it stands after the guard.
    std::string guardable() {
        const int choice = random.below(100);
        if (choice < 45) {
            const bool newline = random.percent(60);
            return word(newline ? "FIRELN" : "FIRE") + " \"" + marker(++markers) + "\"";
        }
        if (choice < 60) {
            return word("ENGAGE") + " " + engage_operand();
        }
        if (choice < 80) {
            return word("TELEPORT") + " " + jump_label();
        }
        if (choice < 94) {
            return word("STUN") + " " + stun_operand();
        }
        return word("NUKE");
    }

    // No STUN of these waits long: 0 up to 999 milliseconds pauses one second, less than
    // -999 not at all. A run in a test passes a pause that does not wait.
    std::string stun_operand() {
        static constexpr std::array<std::string_view, 4> pauses = {"0", "-1", "-1000", "-2500"};
        return std::string(pauses[static_cast<std::size_t>(random.below(4))]);
    }

    std::string loop_count() {
        if (random.percent(25)) {
            std::vector<std::size_t> small;
            for (std::size_t i = 0; i < variables.size(); ++i) {
                if (variables[i].small) {
                    small.push_back(i);
                }
            }
            if (!small.empty()) {
                return variables[random.pick(small)].name;
            }
        }
        return std::to_string(random.below(6) - 1);
    }

    // A label for a TELEPORT: one that some TELEPORT already waits for, or a new one;
    // either is placed on a later line.
    std::string jump_label() {
        if (!pending_labels.empty() && random.percent(30)) {
            return random.pick(pending_labels);
        }
        pending_labels.push_back(std::string("j").append(std::to_string(++names)));
        return pending_labels.back();
    }

    void place_label() {
        const auto chosen =
            static_cast<std::size_t>(random.below(static_cast<int>(pending_labels.size())));
        command("LABEL", pending_labels[chosen]);
        pending_labels.erase(pending_labels.begin() + static_cast<std::ptrdiff_t>(chosen));
    }

    void place_unused_label() {
        command("LABEL", std::string("u").append(std::to_string(++names)));
    }

    // A command word as written: in its letter case, or with surface variety sometimes in
    // another.
    std::string word(std::string_view upper) {
        std::string written(upper);
        if (options.surface_variety && random.percent(15)) {
            const bool all_lower = random.percent(50);
            for (std::size_t i = 0; i < written.size(); ++i) {
                if (all_lower || i > 0) {
                    written[i] = static_cast<char>(written[i] - 'A' + 'a');
                }
            }
        }
        return written;
    }

    void command(std::string_view upper, std::string_view operand) {
        if (options.surface_variety) {
            if (random.percent(6)) {
                add_line("# a comment: " + std::string(upper));
            }
            if (random.percent(4)) {
                add_line("");
            }
        }
        std::string line;
        if (options.surface_variety && random.percent(10)) {
            line.append(1 + static_cast<std::size_t>(random.below(4)), ' ');
        }
        line += word(upper);
        if (!operand.empty()) {
            line.append(options.surface_variety && random.percent(5) ? 3 : 1, ' ');
            line += operand;
        }
        if (options.surface_variety && random.percent(5)) {
            line += "  ";
        }
        add_line(line);
    }

    void add_line(const std::string& line) {
        text += line;
        text += '\n';
        ++line_count;
    }

    random_sequence random;
    generator_options options;
    std::string text;
    int line_count = 0;
    int error_file_line = 0;
    int error_at = -1;
    int made = 0;  // commands begun, the failing one included
    int names = 0;
    int markers = 0;
    std::vector<declared> variables;
    std::vector<std::string> pending_labels;
    std::vector<std::string> loops;
};

}  // namespace

generated_script generate_script(std::uint64_t seed, const generator_options& options) {
    return script_writer(seed, options).write();
}

std::string marker(int number) {
    return std::string("[m").append(std::to_string(number)).append("]");
}

std::size_t occurrences(std::string_view printed, std::string_view marker) {
    std::size_t count = 0;
    for (std::size_t at = printed.find(marker); at != std::string_view::npos;
         at = printed.find(marker, at + marker.size())) {
        ++count;
    }
    return count;
}

}  // namespace tarnix_test
