// The receive buffers' record splitter on a buffer that a notification flood
// has filled: one pass over the buffer (ours) against cutting each record off
// the front of the buffer in turn, which moves the rest of the buffer for
// every record.
#include <QByteArray>

#include "ratio_reporter.h"
#include "link/record_splitter.h"

namespace {

// About 1 MB of the lines a flood sends, as they queue up while the client
// thread is busy.
const QByteArray& flood_buffer() {
    static const QByteArray buf = [] {
        QByteArray b;
        for (int i = 0; b.size() < (1 << 20); ++i)
            b += "NOT:AXIS" + QByteArray::number(i % 64) + ":UPOS " +
                 QByteArray::number(i * 0.001, 'f', 6) + '\n';
        return b;
    }();
    return buf;
}

int lines_in(const QByteArray& buf) {
    return int(buf.count('\n'));
}

void split_ours(benchmark::State& state) {
    const QByteArray& buf = flood_buffer();
    for (auto _ : state) {
        int records = 0;
        const int used = link_records::split_records(buf, [&](const char* data, int size) {
            benchmark::DoNotOptimize(QByteArray(data, size));
            ++records;
            return true;
        });
        QByteArray rest = buf.mid(used);
        benchmark::DoNotOptimize(rest);
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * lines_in(buf));
}

void split_front_removal(benchmark::State& state) {
    const QByteArray& source = flood_buffer();
    for (auto _ : state) {
        QByteArray buf = source;
        for (;;) {
            int end = -1;
            for (int i = 0; i < buf.size(); ++i) {
                if (buf[i] == '\n' || buf[i] == ';') {
                    end = i;
                    break;
                }
            }
            if (end < 0)
                break;
            benchmark::DoNotOptimize(buf.left(end));
            buf.remove(0, end + 1);
        }
        benchmark::DoNotOptimize(buf);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * lines_in(source));
}

} // namespace

BENCHMARK(split_ours)->Name("split 1 MB of notification lines/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(split_front_removal)
    ->Name("split 1 MB of notification lines/front-removal")
    ->Unit(benchmark::kMillisecond);

KESTRUM_BENCH_MAIN()
