// The frame checksum against zlib's crc32 on the same buffers. The two are
// different CRCs (ours feeds 0x04C11DB7 most-significant bit first over
// little-endian words, zlib's is the reflected one over bytes) but do the same
// work per byte, so the times compare the implementations.
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include <zlib.h>

#include "model/crc.h"
#include "ratio_reporter.h"

namespace {

// One buffer of random bytes per size, made on first use.
const std::vector<uint8_t>& buffer_of(size_t size) {
    static std::map<size_t, std::vector<uint8_t>> buffers;
    auto& b = buffers[size];
    if (b.empty()) {
        std::mt19937 gen(7);
        b.resize(size);
        for (auto& x : b)
            x = static_cast<uint8_t>(gen());
    }
    return b;
}

void crc_ours(benchmark::State& state) {
    const auto& b = buffer_of(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(b.data(), static_cast<uint32_t>(b.size()), 0xFFFFFFFFu));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void crc_zlib(benchmark::State& state) {
    const auto& b = buffer_of(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(::crc32(0UL, b.data(), static_cast<uInt>(b.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(crc_ours)->Name("crc32 64 KiB/ours")->Arg(64 << 10);
BENCHMARK(crc_zlib)->Name("crc32 64 KiB/zlib")->Arg(64 << 10);
BENCHMARK(crc_ours)->Name("crc32 16 MiB/ours")->Arg(16 << 20);
BENCHMARK(crc_zlib)->Name("crc32 16 MiB/zlib")->Arg(16 << 20);

KESTRUM_BENCH_MAIN()
