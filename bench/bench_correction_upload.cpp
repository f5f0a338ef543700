// The multi-axis correction table's upload, the whole path the dialog's
// Upload button takes: ScpiClient::set_multiple_axis_correction_table builds
// the request (the element list, the grid), prints its console lines and
// writes the line on the JSON API link to the simulated server, which runs
// in this process on threads of its own. Square tables of 10 x 10 to
// 80 x 80 nodes of two deltas each; the fitted complexity over the element
// count shows whether the time grows linearly with the table.
//
// The console goes to a stream that discards it after formatting, so the
// lines' cost is timed but no terminal's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <vyrn/io/stream.h>

#include "link/ScpiClient.h"
#include "sim/SimHost.h"
#include "ratio_reporter.h"

namespace {

// A server without devices or axes, so that connecting is quick; API 5.16
// opens the JSON API link.
const QByteArray kModel = R"({"idn": "Kestrum,sim,1,5-16", "devices": [], "axes": []})";

// The simulated server and a connected client on a worker thread of its own,
// as the program runs it; the upload runs on the calling thread, as the
// dialog's does on the GUI thread.
struct Link {
    sim::SimHost host;
    QThread worker;
    ScpiClient* client = nullptr;

    bool open() {
        QString error;
        if (!host.model().loadJson(kModel, &error))
            return false;
        for (sim::SimServer* s : host.servers())
            s->setPort(0);
        if (!host.start(&error))
            return false;
        client = new ScpiClient;
        client->moveToThread(&worker);
        worker.start();
        const quint16 cmd = host.command().port(), note = host.notification().port(),
                      json = host.jsonApi().port();
        QMetaObject::invokeMethod(
            client, [=] { client->openConnection("127.0.0.1", cmd, note, json); },
            Qt::BlockingQueuedConnection);
        return client->isConnected();
    }

    ~Link() {
        if (client) {
            QThread* here = QThread::currentThread();
            QMetaObject::invokeMethod(
                client,
                [this, here] {
                    client->closeConnection();
                    client->moveToThread(here);
                },
                Qt::BlockingQueuedConnection);
        }
        worker.quit();
        worker.wait();
        delete client;
        host.stop();
    }
};

Link* link = nullptr;

void upload(benchmark::State& state) {
    const size_t side = size_t(state.range(0));
    std::vector<double> coords;
    for (size_t i = 0; i < side; ++i)
        coords.push_back(double(i) * 10);
    quelt::tensor<std::vector<double>> deltas({side, side});
    for (size_t i = 0; i < side * side; ++i)
        deltas.storage()[i] = {double(i) * 0.001, -double(i) * 0.001};
    vyrn::test_width_ostream discard;
    vyrn::ostream* saved = vyrn::current_ostream;
    vyrn::current_ostream = &discard;
    for (auto _ : state)
        link->client->set_multiple_axis_correction_table(
            "XY", true, {coords, coords}, deltas, request::Ticket{link->client->generation()});
    vyrn::current_ostream = saved;
    state.SetComplexityN(int64_t(side * side));
    state.counters["elements"] = double(side * side);
}

} // namespace

BENCHMARK(upload)
    ->Name("correction upload")
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Arg(80)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Link l;
    if (!l.open()) {
        std::fprintf(stderr, "the client did not connect to the simulated server\n");
        return 1;
    }
    link = &l;
    const int rc = kestrum_bench::run_all(argc, argv);
    link = nullptr;
    return rc;
}
