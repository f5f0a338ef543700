// The JSON dialect's reader and writer against nlohmann-json on the system's
// two large documents: a correction table of 2,000 points (as the engineering
// tools write it) and the daemon's list of 200 applications. Both libraries
// read the same text; each writes the tree it read, compactly.
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>
#include <vyrn/vtree/json.h>

#include "ratio_reporter.h"

namespace {

// {"axes":["X"],"grid":[[0,0.5,...]],"shape":[2000],"storage":[[0.0123],...]}
std::string correction_table_text() {
    // Both strings grow by one number per point, and every number after the first is prefixed with
    // a comma.
    std::string grid, storage;
    for (int i = 0; i < 2000; ++i) {
        char buf[64];
        // Grid coordinates step by 0.5 from 0 to 999.5; %g drops trailing zeros, giving 0, 0.5, 1,
        // 1.5 and so on.
        std::snprintf(buf, sizeof(buf), "%s%g", i ? "," : "", i * 0.5);
        grid += buf;
        // Corrections in micrometres, four decimals of a millimetre.
        std::snprintf(buf, sizeof(buf), "%s[%g]", i ? "," : "", ((i * 37) % 2001 - 1000) * 1e-4);
        storage += buf;
    }
    return "{\"axes\":[\"X\"],\"grid\":[[" + grid + "]],\"shape\":[2000],\"storage\":[" + storage +
           "]}";
}

// {"apps":[{"name":"app0","path":"/opt/apps/app0","autostart":true,"pid":1000},...]}
std::string application_list_text() {
    std::string apps;
    // Autostart is false for every third application (where i % 3 is zero), and pids run from 1000
    // to 1199.
    for (int i = 0; i < 200; ++i) {
        char buf[160];
        std::snprintf(buf, sizeof(buf),
                      "%s{\"name\":\"app%d\",\"path\":\"/opt/apps/app%d/bin/run\",\"autostart\":%s,"
                      "\"pid\":%d}",
                      i ? "," : "", i, i, i % 3 ? "true" : "false", 1000 + i);
        apps += buf;
    }
    return "{\"apps\":[" + apps + "]}";
}

// Both texts are built once on first use; 0 selects the correction table and any other value the
// application list.
const std::string& text_of(int which) {
    static const std::string table = correction_table_text();
    static const std::string apps = application_list_text();
    return which == 0 ? table : apps;
}

void read_ours(benchmark::State& state) {
    const std::string& text = text_of(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vyrn::json::parse(text));
    // Bytes processed turns the time into a throughput over the same input text for both
    // libraries.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
void read_nlohmann(benchmark::State& state) {
    const std::string& text = text_of(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void write_ours(benchmark::State& state) {
    // The text is parsed once, outside the loop, so only writing is timed; each library writes the
    // tree it read itself.
    const vyrn::vtree tree = vyrn::json::parse(text_of(static_cast<int>(state.range(0))));
    // Passing false and calling nlohmann's dump() with no indent both produce the compact form, so
    // the outputs are alike in shape.
    for (auto _ : state)
        benchmark::DoNotOptimize(vyrn::json::to_string(tree, false));
}
void write_nlohmann(benchmark::State& state) {
    const nlohmann::json tree = nlohmann::json::parse(text_of(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.dump());
}

} // namespace

// Arg(0) selects the correction table and Arg(1) the application list, through text_of.
BENCHMARK(read_ours)->Name("json read correction table 2000 points/ours")->Arg(0);
BENCHMARK(read_nlohmann)->Name("json read correction table 2000 points/nlohmann")->Arg(0);
BENCHMARK(write_ours)->Name("json write correction table 2000 points/ours")->Arg(0);
BENCHMARK(write_nlohmann)->Name("json write correction table 2000 points/nlohmann")->Arg(0);
BENCHMARK(read_ours)->Name("json read application list 200/ours")->Arg(1);
BENCHMARK(read_nlohmann)->Name("json read application list 200/nlohmann")->Arg(1);
BENCHMARK(write_ours)->Name("json write application list 200/ours")->Arg(1);
BENCHMARK(write_nlohmann)->Name("json write application list 200/nlohmann")->Arg(1);

KESTRUM_BENCH_MAIN()
