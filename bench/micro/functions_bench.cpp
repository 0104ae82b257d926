// Micro-benchmarks of the text and number helpers that every parsed line goes through.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "operand.h"
#include "text.h"

namespace {

// One operand and the value that reading it must give.
struct operand_case {
    // The views point at string literals, which last for the whole program, so the cases own no
    // text.
    std::string_view text;
    double value;
};

// The integer literals of the parse workload, and the other literal forms.
const std::vector<std::vector<operand_case>> operand_sets = {
    {{"7", 7.0}, {"1", 1.0}, {"0", 0.0}, {"9", 9.0}},
    {{"123456", 123456.0}, {"249999", 249999.0}, {"100000", 100000.0}, {"31337", 31337.0}},
    {{"-3.5", -3.5}, {"2.9", 2.9}, {"0.125", 0.125}, {".5", 0.5}},
    {{"1e3", 1000.0}, {"2.5E-3", 0.0025}, {"-1e+2", -100.0}, {"6.02e23", 6.02e23}},
    {{" 42", 42.0}, {"12abc", 12.0}, {"5 NUKE", 5.0}, {"  -8", -8.0}},
};
// Indexed in step with operand_sets: a set added there needs a name at the same place here and a
// wider DenseRange below.
const char* const operand_set_names[] = {"one_digit", "six_digits", "fraction", "exponent",
                                         "space_or_junk"};

// Checks the chosen set once before the timed loop, so that a wrong conversion ends the benchmark
// with an error instead of giving a time.
void bm_convert_from_string(benchmark::State& state) {
    const auto& cases = operand_sets[static_cast<std::size_t>(state.range(0))];
    for (const operand_case& c : cases) {
        // The comparison is exact: a result one rounding step away from the compiler's own value
        // for the literal counts as wrong.
        if (tarnix::convert_from_string(c.text, 1) != c.value) {
            state.SkipWithError(("wrong value for operand '" + std::string(c.text) + "'").c_str());
            return;
        }
    }
    for ([[maybe_unused]] auto _ : state) {
        for (const operand_case& c : cases) {
            std::string_view text = c.text;
            // Hides the view's contents from the optimiser, which could otherwise work out the
            // conversion of a known literal ahead of time.
            benchmark::DoNotOptimize(text);
            benchmark::DoNotOptimize(tarnix::convert_from_string(text, 1));
        }
    }
    // An item is one conversion, not one pass over the set: 1,000 iterations over four operands
    // count as 4,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cases.size()));
    state.SetLabel(operand_set_names[state.range(0)]);
}
// Both ends are included, so 0 to 4 runs the five sets.
BENCHMARK(bm_convert_from_string)->DenseRange(0, 4);

// A literal that is not a number: the error path, as a failing operand takes it.
void bm_convert_from_string_error(benchmark::State& state) {
    for ([[maybe_unused]] auto _ : state) {
        try {
            std::string_view text = "abc";
            benchmark::DoNotOptimize(text);
            benchmark::DoNotOptimize(tarnix::convert_from_string(text, 12));
            // Reached only if no exception came; SkipWithError does not leave the loop by itself,
            // hence the break.
            state.SkipWithError("abc was read as a number");
            break;
        } catch (const tarnix::interpreter_exception& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
}
BENCHMARK(bm_convert_from_string_error);

// trim on texts shaped like the operands the dispatcher hands over.
void bm_trim(benchmark::State& state) {
    // The padding goes on both sides: an argument of 8 puts 16 blanks around the 21 characters of
    // the core, 37 bytes in all.
    const std::string padding(static_cast<std::size_t>(state.range(0)), ' ');
    const std::string core = "v123456 = v123456 + 7";
    const std::string padded = padding + core + padding;
    std::string text = padded;
    tarnix::trim(text);
    if (text != core) {
        state.SkipWithError("trim kept or removed the wrong characters");
        return;
    }
    for ([[maybe_unused]] auto _ : state) {
        // trim changes the string in place, so each pass has to restore the blanks; the time
        // therefore includes this copy.
        text.assign(padded);  // no allocation: the capacity is already there
        tarnix::trim(text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(padded.size()));
}
BENCHMARK(bm_trim)->Arg(0)->Arg(1)->Arg(8);

// Unlike trim, trimmed leaves its argument as it was and gives its result back, so the loop needs
// no refill and times no copy.
void bm_trimmed(benchmark::State& state) {
    const std::string padding(static_cast<std::size_t>(state.range(0)), ' ');
    const std::string padded = padding + "v123456 = v123456 + 7" + padding;
    if (tarnix::trimmed(padded) != "v123456 = v123456 + 7") {
        state.SkipWithError("trimmed kept or removed the wrong characters");
        return;
    }
    for ([[maybe_unused]] auto _ : state) {
        std::string_view text = padded;
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(tarnix::trimmed(text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(padded.size()));
}
BENCHMARK(bm_trimmed)->Arg(0)->Arg(1)->Arg(8);

}  // namespace
