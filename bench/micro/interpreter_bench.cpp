// Micro-benchmarks of whole scripts in-process: reading the lines and the parse pass
// (where tarnix does a command's work), and the run pass of a loop.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "colliding_names.h"

#include "interpreter.h"
#include "tarnix/output.h"

namespace {

// A generated script and the output its run must print (without the closing dashes).
struct workload {
    std::string script;
    std::string output;
};

// The parse workload of bench/run.sh: declare, assign, compute and print a variable.
workload parse_script(int blocks) {
    workload w;
    for (int n = 0; n < blocks; ++n) {
        const std::string v = std::string("v").append(std::to_string(n));
        w.script += "SIMPLE " + v + "\nFORCE " + v + " = " + std::to_string(n) + "\nENGAGE " + v +
                    " = " + v + " + 7\nFIRE " + v + "\n";
        w.output += std::to_string(n + 7);
    }
    w.script += "FIRELN\nNUKE\n";
    w.output += "\n";
    return w;
}

// The checks workload: every condition holds, so every guarded FIRE prints.
workload checks_script(int blocks) {
    workload w;
    for (int n = 0; n < blocks; ++n) {
        const std::string a = std::string("a").append(std::to_string(n));
        w.script += "SIMPLE " + a + "\nCHECK (" + a + " < 1) FIRE \"y\"\n";
    }
    w.script += "NUKE\n";
    w.output.assign(static_cast<std::size_t>(blocks), 'y');
    return w;
}

// The runfire workload: one loop whose body prints without an end of line.
workload loop_script(int passes) {
    workload w;
    w.script =
        "LOOP spin (" + std::to_string(passes) + " TIMES)\nFIRE \"tick\"\nENDLOOP spin\nNUKE\n";
    for (int i = 0; i < passes; ++i) {
        w.output += "tick";
    }
    return w;
}

// Sends std::cout to `buffer` for as long as it lives.
// Runs the script once and checks what it prints, so that a benchmark never times
// a parse that does the wrong thing. Returns an empty text when all is well.
std::string run_and_compare(const workload& w) {
    std::string printed;
    try {
        tarnix::output standard_output(printed);
        tarnix::interpreter script{tarnix::interpreter::script_text{w.script}};
        script.parse();
        script.run(standard_output);
    } catch (const std::exception& e) {
        return std::string("the script failed: ") + e.what();
    }
    if (printed != w.output + "------------------------------\n") {
        return "the script printed something else than its workload must";
    }
    return {};
}

// Reading the lines, the parse pass and the destruction: everything but the run.
void time_parse(benchmark::State& state, const workload& w) {
    if (const std::string problem = run_and_compare(w); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    std::int64_t lines = 0;
    for (const char c : w.script) {
        lines += c == '\n' ? 1 : 0;
    }
    for ([[maybe_unused]] auto _ : state) {
        tarnix::interpreter script{tarnix::interpreter::script_text{w.script}};
        script.parse();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(w.script.size()));
}

void bm_parse_workload(benchmark::State& state) {
    time_parse(state, parse_script(static_cast<int>(state.range(0))));
}
BENCHMARK(bm_parse_workload)->Arg(2'500)->Arg(25'000)->Arg(250'000)->Unit(benchmark::kMillisecond);

void bm_checks_workload(benchmark::State& state) {
    time_parse(state, checks_script(static_cast<int>(state.range(0))));
}
BENCHMARK(bm_checks_workload)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond);

// 100,000 variables declared, assigned and read once each; with `flooded`, under names
// whose unkeyed hashes all coincide, else under random names of the same length. The
// two must take about the same time: a table that degrades on crafted names would make
// the flooded parse quadratic.
workload names_script(bool flooded) {
    constexpr std::size_t count = 100'000;
    std::vector<std::string> names = tarnix_test::colliding_names(17);
    names.resize(count);
    if (!flooded) {
        std::mt19937 random(11);
        for (std::string& name : names) {
            for (std::size_t i = 1; i < name.size(); ++i) {
                name[i] = static_cast<char>('a' + random() % 26);
            }
        }
    }
    workload w;
    for (std::size_t i = 0; i < count; ++i) {
        w.script += "SIMPLE " + names[i] + "\nFORCE " + names[i] + " = 1\nFIRE " + names[i] + "\n";
        w.output += "1";
    }
    w.script += "NUKE\n";
    return w;
}

void bm_parse_names(benchmark::State& state) {
    time_parse(state, names_script(state.range(0) != 0));
}
BENCHMARK(bm_parse_names)->ArgName("flooded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The run pass of a FIRE loop, its output discarded: the cost of dispatching
// statements and of the output buffer, without the system calls.
void bm_run_fire_loop(benchmark::State& state) {
    const workload w = loop_script(static_cast<int>(state.range(0)));
    if (const std::string problem = run_and_compare(w); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        tarnix::interpreter script{tarnix::interpreter::script_text{w.script}};
        script.parse();
        state.ResumeTiming();
        tarnix::output nowhere(tarnix::output::discard_tag{});
        script.run(nowhere);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(bm_run_fire_loop)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
