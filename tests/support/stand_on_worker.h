// A daemon channel on a worker thread of its own, as the main window runs it:
// made on the test's (GUI) thread, moved to the worker, driven there by
// blocking calls. The end closes the link on the worker, brings the object
// back and destroys it on the test's thread.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <quelt/syncxx/handover.h>

#include "link/RemoteStand.h"

class StandOnWorker {
public:
    StandOnWorker() : stand(new RemoteStand) {
        stand->moveToThread(&worker);
        worker.start();
    }
    ~StandOnWorker() { shutdown(); }
    // Closes the link, stops the worker and destroys the channel (and with
    // it its receive thread); later calls do nothing.
    void shutdown() {
        if (!stand)
            return;
        QThread* gui = QCoreApplication::instance()->thread();
        onWorker([this, gui] {
            stand->connClose();
            stand->moveToThread(gui);
        });
        worker.quit();
        worker.wait();
        delete stand;
        stand = nullptr;
    }
    StandOnWorker(const StandOnWorker&) = delete;
    StandOnWorker& operator=(const StandOnWorker&) = delete;

    // Runs f on the worker thread and waits for it.
    template <typename F> void onWorker(F f) {
        char back = 0;
        QMetaObject::invokeMethod(stand, quelt::hand_over_and_back(std::move(f), &back),
                                  Qt::BlockingQueuedConnection);
        quelt::handover_acquire(&back);
    }
    void open(quint16 port, const QString& ip = QStringLiteral("127.0.0.1")) {
        onWorker([&] { stand->connOpen(ip, port); });
    }
    void close() {
        onWorker([&] { stand->connClose(); });
    }

    QThread worker;
    RemoteStand* stand;
};
