// The startup wizard against the simulated daemon's task-manager line: Pull
// and Push end their wait whatever becomes of them, and a Push that did not
// go out says so.
#include <doctest/doctest.h>

#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest/QTest>

#include "support/locked_console.h"
#include "support/modal_answer.h"
#include "support/sim_fixture.h"
#include "support/stand_on_worker.h"
#include "support/time_scale.h"
#include "ui/shell/startupwizard.h"
#include "ui/tools/taskmanagertab.h"

namespace {

struct Line {
    Line() {
        w.open(sim.daemonPort());
        REQUIRE(QTest::qWaitFor([&] { return tab.lineConnected(); }, hangMs()));
    }
    void hold(const char* pattern) {
        sim.taskManager().changeFaults(
            [pattern](sim::Faults& f) { f.holdOnly = QRegularExpression(pattern); });
    }
    void held() {
        REQUIRE(QTest::qWaitFor([&] { return sim.taskManager().heldReplies() == 1; }, hangMs()));
    }

    LockedConsole console;
    SimFixture sim;
    StandOnWorker w;
    // The line's waits are out of reach: replies are held, never late.
    TaskManagerTab tab{nullptr, w.stand, sim.taskPort(), sim.taskFallbackPort(),
                       std::chrono::milliseconds(hangMs())};
    StartupWizard wizard{&tab, nullptr};
    QTextEdit* edit = wizard.findChild<QTextEdit*>();
};

} // namespace

TEST_CASE("startup wizard: the daemon link going down under a Pull or a Push ends the wait") {
    SUBCASE("Pull: the text stays as it was, and the wizard is usable again") {
        Line l;
        l.edit->setText("as typed");
        l.hold("^apps_config_b64$");
        l.wizard.pull_clicked();
        l.held();
        CHECK(l.wizard.waiting());
        l.w.close();
        REQUIRE(QTest::qWaitFor([&] { return !l.wizard.waiting(); }, hangMs()));
        CHECK(l.edit->isEnabled());
        CHECK(l.edit->toPlainText() == "as typed");
        CHECK(l.sim.taskManager().heldReplies() == 1);
    }
    SUBCASE("Push waiting its turn: nothing goes out, and the wizard says so") {
        Line l;
        l.edit->setText("app1\napp2");
        // A request of the page holds the line's job thread.
        l.hold("^linkeds_b64 0$");
        l.tab.update_linked_files_for_task(0);
        l.held();
        l.wizard.push_clicked();
        CHECK(l.wizard.waiting());
        ModalAnswer box("The startup configuration may not have been sent: the link to the "
                        "controller's daemon went down or came back while it was on its way.",
                        "OK");
        l.w.close();
        CHECK_ANSWERED(box);
        CHECK_FALSE(l.wizard.waiting());
        CHECK(l.sim.taskManager().transcript().count("set_apps_config_b64 YXBwMQphcHAy") == 0);
    }
}
