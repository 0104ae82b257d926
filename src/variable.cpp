/*
 * Switches from a variable's kind to its keyword; a value outside the enumeration gives an empty
 * view.
 */
#include "variable.h"

namespace tarnix {

std::string_view kind_name(variable_kind kind) {
    switch (kind) {
        case variable_kind::simple:
            return "SIMPLE";
        case variable_kind::decimal:
            return "DECIMAL";
        case variable_kind::text:
            return "TEXT";
    }
    return {};
}

}  // namespace tarnix
