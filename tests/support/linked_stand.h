// A daemon channel on its worker thread, linked to a simulated daemon of its
// own, with its announcements recorded and the console captured:
//
//   LinkedStand t([](sim::DaemonModel& m) { m.config.reset(); });
//   t.ev.waitFor("error 20");  t.sim.daemon().requests();  t.w.stand->devices();
//
// The model is set before the channel dials; open() is left out with
// dial = false.
#pragma once

#include <functional>

#include "support/locked_console.h"
#include "support/sim_fixture.h"
#include "support/stand_events.h"
#include "support/stand_on_worker.h"

struct LinkedStand {
    explicit LinkedStand(const std::function<void(sim::DaemonModel&)>& model = nullptr,
                         bool dial = true) {
        if (model)
            sim.daemonState().edit(model);
        if (dial)
            w.open(sim.daemonPort());
    }

    // The channel and its threads go before the recorder: a signal emitted
    // while the recorder was being destroyed could leave a queued call behind
    // that nothing frees.
    ~LinkedStand() { w.shutdown(); }
    LinkedStand(const LinkedStand&) = delete;
    LinkedStand& operator=(const LinkedStand&) = delete;

    LockedConsole console; // first in, last out: the threads below print
    SimFixture sim;
    StandOnWorker w;
    StandEvents ev{*w.stand};
};
