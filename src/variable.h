// The three kinds of variable and the table that holds a script's variables.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

#include "name_table.h"
#include "text.h"

namespace tarnix {

enum class variable_kind : std::uint8_t { simple, decimal, text };

// A text inside the script. Every value a TEXT variable can hold is the inside of a
// quoted literal of the script or another TEXT variable's value, so texts are never
// copied.
struct text_span {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// A SIMPLE (32-bit integer), DECIMAL (double) or TEXT value; the alternative's index
// is its kind.
using variable = std::variant<int, double, text_span>;

// kind_of reads the kind off the alternative's index.
static_assert(std::is_same_v<std::variant_alternative_t<0, variable>, int> &&
                  std::is_same_v<std::variant_alternative_t<1, variable>, double> &&
                  std::is_same_v<std::variant_alternative_t<2, variable>, text_span> &&
                  static_cast<int>(variable_kind::simple) == 0 &&
                  static_cast<int>(variable_kind::decimal) == 1 &&
                  static_cast<int>(variable_kind::text) == 2,
              "the alternatives of variable follow variable_kind");

inline variable_kind kind_of(const variable& value) {
    return static_cast<variable_kind>(value.index());
}

using variable_table = name_table<variable>;

// A script's variables, with the script that their names and texts lie in.
class variable_store {
  public:
    explicit variable_store(std::string_view script) : script(script), table(script) {}

    // The variable named `name`, or nullptr when none is declared.
    const variable* find(std::string_view name) const {
        // Declared names begin with a letter, so a literal needs no lookup.
        if (name.empty() || !is_ascii_letter(name.front())) {
            return nullptr;
        }
        return table.find(name);
    }
    variable* find(std::string_view name) {
        return const_cast<variable*>(static_cast<const variable_store&>(*this).find(name));
    }

    // Declares `name`, which lies in the script; false when it is taken.
    bool declare(std::string_view name, const variable& initial) {
        return table.insert(name, initial);
    }

    // The order in which `declared`, a variable of this store, was declared: 0 first.
    std::uint32_t ordinal_of(const variable* declared) const { return table.index_of(declared); }

    std::string_view text_of(text_span span) const {
        return script.substr(span.offset, span.length);
    }
    // `text` must lie inside the script.
    text_span span_of(std::string_view text) const {
        return {static_cast<std::uint32_t>(text.data() - script.data()),
                static_cast<std::uint32_t>(text.size())};
    }

    // For an incremental parse, which edits the table in place: its entries, and the
    // script they lie in, which moved or changed its size.
    variable_table& entries() { return table; }
    const variable_table& entries() const { return table; }
    void rebase(std::string_view edited) {
        script = edited;
        table.rebase(edited);
    }

  private:
    std::string_view script;
    variable_table table;
};

}  // namespace tarnix
