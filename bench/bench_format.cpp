// vyrn::format against fmt::format on the system's typical lines. fmt is
// given the specs that make it print the same bytes (six digits after the
// point for doubles, as our "{}" does); the outputs are compared once before
// timing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>
#include <vyrn/fprint/fprint.h>

#include "ratio_reporter.h"

namespace {

// Prints both strings and exits with status 1, so a divergence stops the run before any time is
// reported for outputs that differ.
void same_or_die(const std::string& ours, const std::string& ref) {
    if (ours != ref) {
        std::fprintf(stderr, "outputs differ: \"%s\" vs \"%s\"\n", ours.c_str(), ref.c_str());
        std::exit(1);
    }
}

int axis = 3;
double position = 1234.5678;
const std::string host = "192.168.1.20";
int port = 5025;
int attempt = 7;

// Each ours case checks its output against fmt once, outside the timed loop; the paired fmt case
// uses the same pattern and arguments, so that one check covers the pair.
void query_ours(benchmark::State& state) {
    same_or_die(vyrn::format("AXIS{}:STAT?", axis), fmt::format("AXIS{}:STAT?", axis));
    for (auto _ : state)
        benchmark::DoNotOptimize(vyrn::format("AXIS{}:STAT?", axis));
}
void query_fmt(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(fmt::format("AXIS{}:STAT?", axis));
}

void motion_ours(benchmark::State& state) {
    // For 1234.5678, fmt's {:.6f} gives 1234.567800, so vyrn's plain {} must produce
    // "DEV3:MOVE:ABS 1234.567800" for the check to pass.
    same_or_die(vyrn::format("DEV{}:MOVE:ABS {}", axis, position),
                fmt::format("DEV{}:MOVE:ABS {:.6f}", axis, position));
    for (auto _ : state)
        benchmark::DoNotOptimize(vyrn::format("DEV{}:MOVE:ABS {}", axis, position));
}
void motion_fmt(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(fmt::format("DEV{}:MOVE:ABS {:.6f}", axis, position));
}

// The string argument is inserted as is, followed by two ints, so this line times text copying as
// well as integer conversion.
void diagnostic_ours(benchmark::State& state) {
    same_or_die(
        vyrn::format("SCPI: Failed to connect to {} on port {} (attempt {})", host, port, attempt),
        fmt::format("SCPI: Failed to connect to {} on port {} (attempt {})", host, port, attempt));
    for (auto _ : state)
        benchmark::DoNotOptimize(vyrn::format(
            "SCPI: Failed to connect to {} on port {} (attempt {})", host, port, attempt));
}
void diagnostic_fmt(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(fmt::format(
            "SCPI: Failed to connect to {} on port {} (attempt {})", host, port, attempt));
}

void hexspec_ours(benchmark::State& state) {
    // fmt's {:<2x} is lowercase hex, left-aligned in a width of 2. 0x1f already has two digits,
    // "1f", so both sides give "0x1f" and the width adds no padding here.
    same_or_die(vyrn::format("0x{:x2}", 0x1f), fmt::format("0x{:<2x}", 0x1f));
    for (auto _ : state)
        benchmark::DoNotOptimize(vyrn::format("0x{:x2}", 0x1f));
}
void hexspec_fmt(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(fmt::format("0x{:<2x}", 0x1f));
}

} // namespace

BENCHMARK(query_ours)->Name("format query AXIS{}:STAT?/ours");
BENCHMARK(query_fmt)->Name("format query AXIS{}:STAT?/fmt");
BENCHMARK(motion_ours)->Name("format motion int+double/ours");
BENCHMARK(motion_fmt)->Name("format motion int+double/fmt");
BENCHMARK(diagnostic_ours)->Name("format diagnostic string+2 ints/ours");
BENCHMARK(diagnostic_fmt)->Name("format diagnostic string+2 ints/fmt");
BENCHMARK(hexspec_ours)->Name("format 0x{:x2}/ours");
BENCHMARK(hexspec_fmt)->Name("format 0x{:x2}/fmt");

KESTRUM_BENCH_MAIN()
