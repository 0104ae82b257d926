// A variable's value as the public API holds it: a TEXT as a span of the script.
#pragma once

#include "tarnix/analysis.h"
#include "variable.h"

namespace tarnix {

inline held_value held_value_of(const variable& value) {
    if (const int* integer = std::get_if<int>(&value)) {
        return *integer;
    }
    if (const double* decimal = std::get_if<double>(&value)) {
        return *decimal;
    }
    const text_span& text = std::get<text_span>(value);
    return byte_span{text.offset, text.offset + text.length};
}

}  // namespace tarnix
