// The window's link status (the system and controller labels and the status
// bar's error) against the simulator, through every order in which the daemon
// falls silent, the motion server link is lost, and each comes back. Each step
// waits for the window to have taken the link's event, then reads the three
// texts together.
#include <doctest/doctest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest/QTest>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/RemoteStand.h"
#include "link/ScpiClient.h"
#include "ui/shell/mainwindow.h"
#include "support/locked_console.h"
#include "support/sim_fixture.h"
#include "support/time_scale.h"
#include "support/window_on_sim.h"
#include "support/window_test_helpers.h"

namespace {

const int kWaitMs = scaledMs(20000);

const char* const kIdentified = "Kestrum,Motion server simulator,SIM0001,5-16(version:516)";
const char* const kSilentError = "The controller is not answering";
const char* const kServerDownError = "The motion server link is down";

// A text of the link status as the Russian catalogue has it; the
// identification is the controller's own.
std::string inRussian(const std::string& english) {
    static const std::map<std::string, std::string> russian = {
        {"Connected", "Подключен"},
        {"Disconnected", "Разъединен"},
        {"Not answering", "Не отвечает"},
        {kSilentError, "Контроллер не отвечает"},
        {kServerDownError, "Связь с сервером движения потеряна"},
        {"None", "нет"},
        {"Errors: ", "Ошибки: "},
        {kIdentified, kIdentified}};
    const auto it = russian.find(english);
    REQUIRE_MESSAGE(it != russian.end(), english);
    return it->second;
}

enum class Event { DaemonSilent, DaemonBack, ServerLost, ServerBack };

// A window connected to a simulator, counting the link events it has taken.
struct LinkWindow {
    LinkWindow() {
        usePortsOf(sim);
        w = std::make_unique<MainWindow>();
        sysStatus = child<QLabel>(*w, "l_sysStatus");
        ctrStatus = child<QLabel>(*w, "l_ctrStatus");
        // Connected after the window's own connections: the queued calls
        // from the server link's thread run after the window's, and the
        // daemon's silence, told on this thread, reaches the spy after the
        // window.
        QObject::connect(w->serverClient(), &ScpiClient::connectionChanged, &seen,
                         [this](bool up) { serverDowns += up ? 0 : 1; });
        QObject::connect(w->serverClient(), &ScpiClient::sysIdnLoaded, &seen,
                         [this] { ++identifications; });
        answering = std::make_unique<QSignalSpy>(w->remoteStand(), &RemoteStand::answeringChanged);

        child<QLineEdit>(*w, "le_ip")->setText("127.0.0.1");
        child<QPushButton>(*w, "pb_connect")->click();
        REQUIRE(QTest::qWaitFor(
            [&] {
                return identifications == 1 && sim.jsonApi().openConnections() == 1 &&
                       ctrStatus->text() == kIdentified;
            },
            kWaitMs));
    }

    void cause(Event e) {
        switch (e) {
        case Event::DaemonSilent:
        case Event::DaemonBack: {
            const bool back = e == Event::DaemonBack;
            const int before = answering->count();
            sim.daemon().setPollMode(back ? sim::PollMode::All : sim::PollMode::None);
            REQUIRE(QTest::qWaitFor([&] { return answering->count() == before + 1; }, kWaitMs));
            REQUIRE(answering->last().at(0).toBool() == back);
            break;
        }
        case Event::ServerLost: {
            const int before = serverDowns;
            sim.command().dropConnections();
            REQUIRE(QTest::qWaitFor([&] { return serverDowns == before + 1; }, kWaitMs));
            break;
        }
        case Event::ServerBack: {
            // As the restart cycle's timer dials it.
            const int before = identifications;
            w->onAppRestartTimeout();
            REQUIRE(QTest::qWaitFor(
                [&] {
                    return identifications == before + 1 && sim.jsonApi().openConnections() == 1;
                },
                kWaitMs));
            break;
        }
        }
    }

    QString errorsField() const { return ::errorsField(*w); }

    // The form's retranslation resets both labels: a switch must say the
    // links' state again, in the language switched to.
    void switchLanguage(bool to_russian) {
        russian = to_russian;
        child<QAction>(*w, russian ? "actionRussian" : "actionEnglish")->trigger();
    }
    // The translators' language belongs to the process: the next test must
    // not find it Russian.
    ~LinkWindow() {
        if (russian)
            switchLanguage(false);
    }

    TemporaryWorkingFolder cwd;
    LockedConsole console;
    SimFixture sim;
    std::unique_ptr<MainWindow> w;
    QLabel* sysStatus = nullptr;
    QLabel* ctrStatus = nullptr;
    // Destroyed before the window: no count lands in a fixture being taken down.
    QObject seen;
    std::unique_ptr<QSignalSpy> answering;
    int serverDowns = 0;
    int identifications = 0;
    bool russian = false; // the window starts in English (fresh_preferences.cpp)
};

} // namespace

TEST_CASE("the link status says both links as they are, in every order of loss and return") {
    // After each step: the system status, the controller status and the
    // error. A silent controller is the error while it lasts, whatever the
    // server link does (the controller label shows that link); an open
    // server link to it is "Not answering", never "Disconnected".
    struct Step {
        Event event;
        const char* sysStatus;
        const char* ctrStatus;
        const char* error;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"silent, server lost, server back, daemon back",
         {{Event::DaemonSilent, "Not answering", "Not answering", kSilentError},
          {Event::ServerLost, "Not answering", "Disconnected", kSilentError},
          {Event::ServerBack, "Not answering", "Not answering", kSilentError},
          {Event::DaemonBack, "Connected", kIdentified, "None"}}},
        {"server lost, silent, server back, daemon back",
         {{Event::ServerLost, "Connected", "Disconnected", kServerDownError},
          {Event::DaemonSilent, "Not answering", "Disconnected", kSilentError},
          {Event::ServerBack, "Not answering", "Not answering", kSilentError},
          {Event::DaemonBack, "Connected", kIdentified, "None"}}},
        {"silent, server lost, daemon back, server back",
         {{Event::DaemonSilent, "Not answering", "Not answering", kSilentError},
          {Event::ServerLost, "Not answering", "Disconnected", kSilentError},
          {Event::DaemonBack, "Connected", "Disconnected", kServerDownError},
          {Event::ServerBack, "Connected", kIdentified, "None"}}},
        {"server lost, silent, daemon back, server back",
         {{Event::ServerLost, "Connected", "Disconnected", kServerDownError},
          {Event::DaemonSilent, "Not answering", "Disconnected", kSilentError},
          {Event::DaemonBack, "Connected", "Disconnected", kServerDownError},
          {Event::ServerBack, "Connected", kIdentified, "None"}}},
    };
    for (const Row& r : rows) {
        const std::string row = r.name;
        CAPTURE(row);
        LinkWindow t;
        for (size_t i = 0; i < r.steps.size(); ++i) {
            const Step& s = r.steps[i];
            CAPTURE(i);
            t.cause(s.event);
            // As it stands, switched to Russian, and back.
            for (const bool russian : {false, true, false}) {
                CAPTURE(russian);
                if (russian != t.russian)
                    t.switchLanguage(russian);
                const auto said = [russian](const std::string& english) {
                    return russian ? inRussian(english) : english;
                };
                CHECK(t.sysStatus->text().toStdString() == said(s.sysStatus));
                CHECK(t.ctrStatus->text().toStdString() == said(s.ctrStatus));
                CHECK(t.errorsField().toStdString() == said("Errors: ") + said(s.error) + "    ");
            }
        }
    }
}
