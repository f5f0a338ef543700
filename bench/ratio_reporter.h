// Shared by the benchmarks: each case is registered twice, as "<case>/ours"
// and "<case>/<reference library>" (no "/" inside the case name), and after
// the usual table the ratio of the two CPU times per iteration is printed
// (above 1: ours is slower).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/configmanager.h"

namespace kestrum_bench {

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred)
                continue;
            // With --benchmark_repetitions the median stands for the case.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            std::string name = run.benchmark_name();
            if (median && name.size() > 7 && name.compare(name.size() - 7, 7, "_median") == 0)
                name.resize(name.size() - 7);
            const auto slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            auto& entry = cases_[name.substr(0, slash)];
            if (entry.from_median && !median)
                continue;
            entry.from_median = entry.from_median || median;
            // Arguments and options follow as further "/..." parts.
            const auto next = name.find('/', slash + 1);
            const std::string side = name.substr(
                slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
            // In nanoseconds, whatever unit the case reports in.
            const double ns =
                run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (side == "ours")
                entry.ours = ns;
            else {
                entry.reference = ns;
                entry.reference_name = side;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-40s %14s %14s %8s\n", "case", "ours", "reference", "ratio");
        for (const auto& [name, c] : cases_) {
            if (c.ours <= 0 || c.reference <= 0)
                continue;
            std::printf("%-40s %14s %14s %7.2fx  (vs %s)\n", name.c_str(), readable(c.ours).c_str(),
                        readable(c.reference).c_str(), c.ours / c.reference,
                        c.reference_name.c_str());
        }
    }

private:
    static std::string readable(double ns) {
        char buf[32];
        if (ns >= 1e6)
            std::snprintf(buf, sizeof(buf), "%.2f ms", ns / 1e6);
        else if (ns >= 1e3)
            std::snprintf(buf, sizeof(buf), "%.1f us", ns / 1e3);
        else
            std::snprintf(buf, sizeof(buf), "%.1f ns", ns);
        return buf;
    }

    struct pair_times {
        double ours = 0;
        double reference = 0;
        std::string reference_name;
        bool from_median = false;
    };
    std::map<std::string, pair_times> cases_;
};

inline int run_all(int argc, char** argv) {
    // The program sets the allocator's thresholds at start (see
    // configureAllocatorForDocuments): with glibc's defaults a case that frees
    // a large tree each iteration hands the top of the heap back to the
    // kernel and takes the pages back one fault at a time on the next one,
    // whose cost depends on the machine's load far more than on the code.
    // The benchmarks run with the program's settings;
    // KESTRUM_BENCH_SYSTEM_MALLOC=1 keeps glibc's defaults.
    if (!std::getenv("KESTRUM_BENCH_SYSTEM_MALLOC"))
        configureAllocatorForDocuments();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace kestrum_bench

#define KESTRUM_BENCH_MAIN()                                                                       \
    int main(int argc, char** argv) {                                                              \
        return kestrum_bench::run_all(argc, argv);                                                 \
    }
