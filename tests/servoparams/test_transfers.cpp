// Read all, Write all, Write selected and Cancel against the simulator, with
// the lines each put on the server's command port.
#include "servo_page.h"

#include "support/modal_answer.h"
#include "support/time_scale.h"

namespace {

QStringList readsOf(int device) {
    QStringList lines;
    for (const ParameterRecord& r : catalogueOf(device))
        lines << QString("DEV%1:PARAM? \"%2\"").arg(device).arg(r.name);
    return lines;
}

// Every stored value of the device equals what the simulator holds.
void checkStored(ServoPage& p, int device) {
    for (int r = 0; r < catalogueOf(device).size(); ++r) {
        CAPTURE(catalogueOf(device)[r].name.toStdString());
        REQUIRE(p.device(device).getParamValue(catalogueOf(device)[r].name) == simValue(device, r));
    }
}

void hideErrorBox(ServoPage& p) {
    for (QMessageBox* b : p.w->findChildren<QMessageBox*>())
        b->hide();
}

} // namespace

TEST_CASE("Read all asks for the catalogue in order and puts each value in its row") {
    ServoPage p;
    for (const char* b :
         {"pb_readAllParams", "pb_writeAllParams", "pb_writeSelectedParam", "pb_setParamsToDefault",
          "pb_exportParams", "pb_importParams", "pb_loadEncoderMaster"})
        CHECK_MESSAGE(p.button(b)->isEnabled(), b);

    p.select(kSimOne);
    p.click("pb_readAllParams");
    CHECK(p.w->loadingMsg->labelText() == "Read parameters from device \"sim_one\"");
    REQUIRE(p.finished());
    CHECK(p.sentReads() == readsOf(kSimOne));
    CHECK(p.values() == simValues(kSimOne));
    checkStored(p, kSimOne);
    CHECK_FALSE(p.loadingShown());
    CHECK(p.errorText().isEmpty());
}

TEST_CASE("Read all over edits asks first: No keeps them and sends nothing, Yes reads") {
    ServoPage p;
    p.select(kSimOne);
    p.tab->update_parameter("PF12", "77");
    p.tab->tableChanged = true;

    ModalAnswer no("Do you want to overwrite your changes?", "No");
    p.click("pb_readAllParams");
    CHECK_ANSWERED(no);
    CHECK(p.sentReads().isEmpty());
    CHECK(p.value("PF12") == "77");
    CHECK(p.tab->tableChanged);
    CHECK_FALSE(p.tab->transferBusy());

    ModalAnswer yes("Do you want to overwrite your changes?", "Yes");
    p.click("pb_readAllParams");
    CHECK_ANSWERED(yes);
    REQUIRE(p.finished());
    CHECK(p.sentReads() == readsOf(kSimOne));
    CHECK(p.values() == simValues(kSimOne));
    CHECK_FALSE(p.tab->tableChanged);
}

TEST_CASE(
    "after Cancel the late replies drain before another read, and every value keeps its row") {
    ServoPage p;
    // The replies wait until the test lets them go; the drain ends on them,
    // not at the time-out.
    p.tab->setTransferTimeout(hangMs());
    p.sim.command().changeFaults(
        [](sim::Faults& f) { f.holdOnly.setPattern(R"(^DEV\d+:PARAM\?)"); });
    p.select(kSimTwo);
    p.click("pb_readAllParams");
    p.cancelLoading();
    // The cancelled read's replies are still on their way: nothing may start
    // that they could be taken for.
    const int owed = catalogueOf(kSimTwo).size();
    REQUIRE(QTest::qWaitFor([&] { return p.sim.command().heldReplies() == owed; }, kWaitMs));
    CHECK_FALSE(p.button("pb_readAllParams")->isEnabled());
    CHECK_FALSE(p.button("pb_writeAllParams")->isEnabled());
    CHECK_FALSE(p.button("pb_importParams")->isEnabled());
    p.sim.command().changeFaults([](sim::Faults& f) { f.holdOnly = QRegularExpression(); });
    CHECK(p.sim.command().releaseHeld() == owed);
    REQUIRE(QTest::qWaitFor([&] { return p.button("pb_readAllParams")->isEnabled(); }, kWaitMs));
    // Neither shown nor counted; stored where they belong.
    CHECK(p.values().join("").isEmpty());
    checkStored(p, kSimTwo);

    // The next read, of the other drive, pairs each reply with its own name.
    p.select(kSimOne);
    p.click("pb_readAllParams");
    REQUIRE(p.finished());
    CHECK(p.values() == simValues(kSimOne));
    checkStored(p, kSimOne);
    checkStored(p, kSimTwo);
    // No time-out message, not even one interval later (a shorter one: a
    // timer still running would restart with it).
    p.tab->setTransferTimeout(1000);
    QTest::qWait(1500);
    CHECK(p.errorText().isEmpty());
}

TEST_CASE("a cancelled read that is never answered ends at the time-out without a message") {
    ServoPage p;
    p.tab->setTransferTimeout(300);
    p.sim.command().changeFaults([](sim::Faults& f) { f.silent.setPattern(R"(^DEV2:PARAM\?)"); });
    p.select(kSimOne);
    p.click("pb_readAllParams");
    p.cancelLoading();
    CHECK_FALSE(p.button("pb_readAllParams")->isEnabled());
    REQUIRE(QTest::qWaitFor([&] { return p.button("pb_readAllParams")->isEnabled(); }, kWaitMs));
    CHECK(p.errorText().isEmpty());

    // The client expects nothing of the unanswered read any more: the other
    // drive's replies are its own.
    p.tab->setTransferTimeout(hangMs());
    p.select(kSimTwo);
    p.click("pb_readAllParams");
    REQUIRE(p.finished());
    CHECK(p.values() == simValues(kSimTwo));
    checkStored(p, kSimTwo);
    CHECK(p.device(kSimOne).getParamValue("PF12").isEmpty());
    CHECK(p.errorText().isEmpty());
}

TEST_CASE(
    "Write selected sends each row's line and a status query, and ends on the acknowledgements") {
    ServoPage p;
    p.tab->update_parameter("PA01", "1234");
    p.tab->update_parameter("PA06", "5");
    p.tab->update_parameter("PA11", "50.00");
    p.selectRows({"PA01", "PA06", "PA11"});
    p.click("pb_writeSelectedParam");
    CHECK(p.w->loadingMsg->labelText() == "Write parameters to device \"a_servo\"");
    REQUIRE(p.finished());
    CHECK(p.sent() == QStringList{R"(DEV0:PARAM "PA01","1234","HEX")", "SYST:STAT?",
                                  R"(DEV0:PARAM "PA06","5","DEC")", "SYST:STAT?",
                                  R"(DEV0:PARAM "PA11","50.00","FLT")", "SYST:STAT?"});
    CHECK(p.sim.model().param(kServo, "PA06") == "5");
    CHECK(p.device(kServo).getParamValue("PA11") == "50.00");
    CHECK_FALSE(p.loadingShown());
    CHECK(p.errorText().isEmpty());
    // Said once the last acknowledgement is in.
    CHECK(p.w->statusBar()->currentMessage() == "Parameters written to a_servo: 3");
}

TEST_CASE("Write all and Write selected refuse a value outside its range before the first write") {
    ServoPage p;
    // A value only a file or another program could leave: the page's own
    // editor clamps a typed one.
    p.tab->update_parameter("PA01", "1234");
    p.tab->update_parameter("PA06", "99999999999");
    p.tab->update_parameter("PA09", "12");
    p.tab->update_parameter("PA02", "1" + QString(4999, '0'));
    const QString refusal = "Not written, the value is outside the parameter's range: PA02 = 1" +
                            QString(19, '0') + QChar(0x2026) +
                            " (0000-00FF), PA06 = 99999999999 (1-16777215)";
    p.click("pb_writeAllParams");
    CHECK(p.errorText() == refusal);
    hideErrorBox(p);
    p.selectRows({"PA01", "PA06"});
    p.click("pb_writeSelectedParam");
    CHECK(p.errorText() ==
          "Not written, the value is outside the parameter's range: PA06 = 99999999999 "
          "(1-16777215)");
    hideErrorBox(p);
    CHECK_FALSE(p.loadingShown());
    CHECK_FALSE(p.tab->transferBusy());
    // Nothing went to the drive: a write would show on the command port.
    CHECK(p.sent().isEmpty());
    CHECK(p.sim.model().param(kServo, "PA06") == simValue(kServo, p.row("PA06")));

    // One value in its range goes, and is said.
    p.selectRows({"PA09"});
    p.click("pb_writeSelectedParam");
    REQUIRE(p.finished());
    CHECK(p.sent() == QStringList{R"(DEV0:PARAM "PA09","12","DEC")", "SYST:STAT?"});
    CHECK(p.w->statusBar()->currentMessage() == "PA09 = 12 written to a_servo");
}

TEST_CASE("Write all checks every value before the first write, and writes none when one does "
          "not fit") {
    ServoPage p;
    // Values a drive's read can leave, or an edit in another program.
    p.tab->update_parameter("PA01", "1234");
    p.tab->update_parameter("PA02", "00FF");
    p.tab->update_parameter("PA06", "abc");
    p.tab->update_parameter("PA11", ".5");
    p.tab->update_parameter("PA19", "zz");
    p.tab->tableChanged = true;

    p.click("pb_writeAllParams");
    CHECK(p.errorText() ==
          "Not written, the value does not fit the parameter's format: PA06, PA19");
    CHECK_FALSE(p.loadingShown());
    CHECK_FALSE(p.tab->transferBusy());
    CHECK(p.tab->tableChanged);
    // A status query after a write would show a write: none came.
    p.selectRows({"PA01"});
    p.click("pb_writeSelectedParam");
    REQUIRE(p.finished());
    CHECK(p.sent() == QStringList{R"(DEV0:PARAM "PA01","1234","HEX")", "SYST:STAT?"});

    // Mended, every row with a value goes; empty ones are left out.
    hideErrorBox(p);
    p.tab->update_parameter("PA06", "5");
    p.tab->update_parameter("PA19", "");
    p.click("pb_writeAllParams");
    REQUIRE(p.finished());
    CHECK(p.sent().mid(2) == QStringList{R"(DEV0:PARAM "PA01","1234","HEX")", "SYST:STAT?",
                                         R"(DEV0:PARAM "PA02","00FF","HEX")", "SYST:STAT?",
                                         R"(DEV0:PARAM "PA06","5","DEC")", "SYST:STAT?",
                                         R"(DEV0:PARAM "PA11",".5","FLT")", "SYST:STAT?"});
    CHECK_FALSE(p.tab->tableChanged);
    CHECK(p.errorText().isEmpty());
}

TEST_CASE("a write the server never acknowledges ends at the time-out with the message") {
    ServoPage p;
    p.tab->setTransferTimeout(300);
    p.sim.command().changeFaults([](sim::Faults& f) { f.silent.setPattern(R"(^SYST:STAT\?)"); });
    p.tab->update_parameter("PA06", "5");
    p.selectRows({"PA06"});
    p.click("pb_writeSelectedParam");
    REQUIRE(QTest::qWaitFor([&] { return !p.errorText().isEmpty(); }, kWaitMs));
    CHECK(p.errorText() == "Parameter read/write timeout. Check connection of device \"a_servo\"");
    CHECK_FALSE(p.loadingShown());
    CHECK_FALSE(p.tab->transferBusy());
    CHECK(p.button("pb_writeAllParams")->isEnabled());

    // Replies of no running transfer are neither counted nor shown, and
    // start no second time-out.
    hideErrorBox(p);
    emit p.w->serverClient()->sysStatusLoaded(true);
    emit p.w->serverClient()->deviceParamLoaded(kServo, "PA06", "99");
    QTest::qWait(3 * p.tab->transferTimeout());
    CHECK(p.errorText().isEmpty());
    CHECK(p.value("PA06") == "5");
}

TEST_CASE("a reply longer than the client reads stops the transfer and says so") {
    ServoPage p;
    const QString first = catalogueOf(kSimOne)[0].name;
    p.sim.model().setReply(QString("DEV%1:PARAM? \"%2\"").arg(kSimOne).arg(first),
                           QString((1 << 20) + 16, 'x'));
    p.select(kSimOne);
    p.click("pb_readAllParams");
    REQUIRE(QTest::qWaitFor([&] { return !p.errorText().isEmpty(); }, kWaitMs));
    CHECK(p.errorText() == "Parameter read/write stopped: a reply of device \"sim_one\" was "
                           "longer than 1048576 bytes and was dropped");
    CHECK_FALSE(p.loadingShown());
    // What is still owed comes in, and the page is free again.
    REQUIRE(QTest::qWaitFor([&] { return p.button("pb_readAllParams")->isEnabled(); }, kWaitMs));
}

TEST_CASE("a device without a parameter catalogue shows no rows and is sent nothing") {
    ServoPage p;
    p.select(kSimOne);
    p.click("pb_readAllParams");
    REQUIRE(p.finished());
    const int before = p.sent().size();
    p.select(kCnc);
    CHECK(p.table->rowCount() == 0);
    p.click("pb_writeAllParams");
    p.click("pb_readAllParams");
    p.click("pb_setParamsToDefault");
    CHECK_FALSE(p.loadingShown());
    CHECK_FALSE(p.tab->transferBusy());
    CHECK(p.sent().size() == before);
    // Back on the drive, its stored values show again.
    p.select(kSimOne);
    CHECK(p.values() == simValues(kSimOne));
}
