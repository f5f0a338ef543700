// The window's configuration and file actions, driven from the menus with
// scripted file-dialog answers, in temporary folders (the working folder too).
#include <doctest/doctest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include "model/AxisRecord.h"
#include "model/DeviceRecord.h"
#include "link/RemoteStand.h"
#include "ui/editors/axissettingstab.h"
#include "ui/widgets/configpreviewdialog.h"
#include "ui/editors/devicesettingstab.h"
#include "ui/editors/groupsettings.h"
#include "ui/shell/mainwindow.h"
#include "model/settings.h"
#include "ui/shell/startupwizard.h"
#include "ui/tools/taskmanagertab.h"
#include "support/file_dialog_answers.h"
#include "support/locked_console.h"
#include "support/modal_answer.h"
#include "support/preference_store.h"
#include "support/file_bytes.h"
#include "support/hostile_files.h"
#include "support/time_scale.h"
#include "model/configmanager.h"

namespace {

// Reads a fixture by name from the config fixtures folder. A fixture that cannot be opened fails
// the test at once instead of giving empty bytes.
QByteArray fixture(const QString& name) {
    QFile f(QString(KESTRUM_FIXTURES) + "/config/" + name);
    REQUIRE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// A window in a temporary working folder, with fresh preferences.
struct Window {
    LockedConsole console; // the window's links print from their threads
    QTemporaryDir work;
    QString savedFolder = QDir::currentPath();
    // Preferences are reset and the working folder moved into a temporary one before the window is
    // made, so whatever the window writes relative to it lands there.
    Window() {
        fresh_preferences();
        REQUIRE(QDir::setCurrent(work.path()));
        w = std::make_unique<MainWindow>();
    }
    // The window goes first, while the temporary folder is still the working folder; the caller's
    // folder is restored after.
    ~Window() {
        w.reset();
        QDir::setCurrent(savedFolder);
    }
    std::unique_ptr<MainWindow> w;

    // Unlike the linked fixture's trigger, this does not demand an enabled action. Tests that use
    // remote actions without a link switch them on first.
    void trigger(const char* action) {
        QAction* a = w->findChild<QAction*>(action);
        REQUIRE(a);
        a->trigger();
    }
    RemoteStand& stand() { return *w->remoteStand(); }
    // The shared error box's text while it is shown, else empty.
    QString errorBox() const {
        for (QMessageBox* box : w->findChildren<QMessageBox*>())
            if (box->icon() == QMessageBox::Critical && box->isVisible())
                return box->text();
        return QString();
    }
    // Opens a file through the menu.
    void open(const QString& path) {
        // The scripted answer lives only for this call, so each open picks exactly the path given.
        FileDialogAnswers answers({path});
        trigger("actionRead_config_from_file");
    }
};

// Files under a folder, relative, sorted.
QStringList filesUnder(const QString& folder) {
    // Recurses into subfolders, prefixing each name with its folder's name. A root holding b.log
    // and var/log/a.log gives ["b.log", "var/log/a.log"]; the final sort orders the whole list.
    QStringList out;
    QDir dir(folder);
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isDir())
            for (const QString& f : filesUnder(fi.filePath()))
                out << fi.fileName() + "/" + f;
        else
            out << fi.fileName();
    }
    out.sort();
    return out;
}

// Group editors shown in the groups page's editor area.
int visibleGroupEditors(Window& t) {
    // isHidden is used, so an editor counts unless it was hidden itself, whether or not the window
    // is on screen.
    auto* area = t.w->findChild<QWidget*>("container");
    REQUIRE(area);
    int n = 0;
    for (GroupSettings* editor : area->findChildren<GroupSettings*>())
        n += !editor->isHidden();
    return n;
}

} // namespace

TEST_CASE("opening a configuration file and saving it again") {
    Window t;
    QTemporaryDir files;
    // One window opens the four fixtures in turn, so from the second round on each open also
    // replaces a project already held.
    for (const char* name : {"every_kind", "groups", "legacy_aliases", "modern_axes"}) {
        CAPTURE(name);
        const QString source = QString(KESTRUM_FIXTURES) + "/config/" + name + ".json";
        QSignalSpy parsed(&t.stand(), &RemoteStand::configFileParsingSuccess);
        FileDialogAnswers answers({source});
        t.trigger("actionRead_config_from_file");
        REQUIRE(answers.calls().size() == 1);
        CHECK(answers.calls()[0].kind == FileDialogAnswers::Kind::Open);
        CHECK(answers.calls()[0].caption == "Open configuration file");
        CHECK(answers.calls()[0].filter == "JSON files (*.json)");
        CHECK(parsed.count() == 1);
        // Opening remembers the folder of the opened file as the configuration path.
        CHECK(Settings::instance()->configPath() == QFileInfo(source).absolutePath());
        // Said, with what was read.
        const QString counts = QString("%1 devices, %2 axes")
                                   .arg(t.stand().project().devices().size())
                                   .arg(t.stand().project().axes().size());
        CHECK(t.w->statusBar()->currentMessage() ==
              QString("Opened %1.json (%2)").arg(name, counts));

        // Saving into folders that do not exist yet creates them; the save
        // dialog starts in the folder of the file last opened.
        const QString target = files.path() + "/" + name + "/a/b/saved.json";
        answers.add(target);
        t.trigger("actionSave_config_to_file");
        REQUIRE(answers.calls().size() == 2);
        CHECK(answers.calls()[1].kind == FileDialogAnswers::Kind::Save);
        CHECK(answers.calls()[1].caption == "Save configuration file");
        CHECK(answers.calls()[1].dir == QFileInfo(source).absolutePath());
        // The saved bytes are compared with the fixture's ".written.json" counterpart, the text
        // expected after the round trip.
        CHECK(file_bytes(target) == fixture(QString(name) + ".written.json"));
        CHECK(t.w->statusBar()->currentMessage() ==
              QString("Saved the configuration to saved.json (%1)").arg(counts));
        CHECK(Settings::instance()->configPath() == QFileInfo(target).absolutePath());
        // Checked also through restart_preferences(), not only through the live Settings instance.
        CHECK(restart_preferences()->configPath() == QFileInfo(target).absolutePath());
        CHECK(t.errorBox().isEmpty());
    }
}

TEST_CASE("a cancelled dialog changes nothing") {
    Window t;
    // A folder is stored first, then opening groups.json replaces it. That replaced folder is what
    // every cancelled dialog must leave untouched.
    Settings::instance()->setConfigPath("/somewhere/else");
    Settings::instance()->save();
    t.open(QString(KESTRUM_FIXTURES) + "/config/groups.json");
    const QByteArray before = t.stand().exportConfig();
    const QString folder = Settings::instance()->configPath();

    for (const char* action : {"actionRead_config_from_file", "actionSave_config_to_file",
                               "actionWrite_startup_script"}) {
        CAPTURE(action);
        // An empty answer is a cancelled dialog; each action must ask exactly one dialog.
        FileDialogAnswers answers({QString()});
        QSignalSpy parsed(&t.stand(), &RemoteStand::configFileParsingSuccess);
        QSignalSpy appsList(t.w.get(), &MainWindow::setAppsList);
        // The startup-script action may be off without a link, so each action is switched on
        // before it is triggered.
        t.w->findChild<QAction*>(action)->setEnabled(true);
        t.trigger(action);
        CHECK(answers.calls().size() == 1);
        CHECK(parsed.count() == 0);
        CHECK(appsList.count() == 0);
        CHECK(t.stand().exportConfig() == before);
        CHECK(restart_preferences()->configPath() == folder);
        // No cancel may leave anything in the working folder.
        CHECK(QDir(t.work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }
    // The folder of fetched logs.
    FileDialogAnswers answers({QString()});
    // Handing logs to the window asks for a folder at once; cancelling it must write nothing and
    // raise no box.
    t.w->logsLoaded({"text"}, {"/var/log/a.log"});
    CHECK(answers.calls().size() == 1);
    CHECK(QDir(t.work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    CHECK(t.errorBox().isEmpty());
}

TEST_CASE("file errors: unreadable, unwritable, and a file that does not parse") {
    Window t;
    QTemporaryDir files;
    // doctest reruns this setup for each subcase, so each one starts from groups.json freshly
    // opened.
    t.open(QString(KESTRUM_FIXTURES) + "/config/groups.json");
    const QByteArray before = t.stand().exportConfig();

    SUBCASE("unreadable") {
        t.open(files.path() + "/missing.json");
        CHECK(t.errorBox() == "Unable to open file, unknown error.");
        // A failed open keeps the folder of the last good open.
        CHECK(Settings::instance()->configPath() == QString(KESTRUM_FIXTURES) + "/config");
    }
    SUBCASE("unwritable") {
        // A folder where the file should be cannot be opened for writing.
        REQUIRE(QDir(files.path()).mkdir("taken.json"));
        FileDialogAnswers answers({files.path() + "/taken.json"});
        t.trigger("actionSave_config_to_file");
        CHECK(t.errorBox() == "Unable to write file, unknown error.");
        // Remembered also when nothing was written.
        CHECK(Settings::instance()->configPath() == files.path());
    }
    SUBCASE("does not parse") {
        const QString broken = files.path() + "/broken.json";
        QFile f(broken);
        REQUIRE(f.open(QIODevice::WriteOnly));
        // The document breaks off inside an object, so it cannot parse.
        f.write("{\"devices\": [ {\"name\": \"x\"");
        f.close();
        QSignalSpy errors(&t.stand(), &TcpCustomClient::error);
        QSignalSpy parsed(&t.stand(), &RemoteStand::configFileParsingSuccess);
        t.open(broken);
        REQUIRE(errors.count() == 1);
        // The signal's first argument is read as an Error and must be the config-errors code.
        CHECK(*static_cast<const Error*>(errors[0][0].constData()) == Error::ERRORS_IN_CFG);
        CHECK(parsed.count() == 0);
        CHECK(t.errorBox() == "Errors found in config file");
    }
    // In every subcase the held project stays as groups.json left it.
    CHECK(t.stand().exportConfig() == before);
}

TEST_CASE("errors in quick succession are collected in one box") {
    Window t;
    // Two messages raised back to back land in one box, joined by a newline, with exactly one box
    // visible.
    t.w->showErrorMsg("first");
    t.w->showErrorMsg("second");
    CHECK(t.errorBox() == "first\nsecond");
    int shown = 0;
    for (QMessageBox* box : t.w->findChildren<QMessageBox*>())
        shown += box->isVisible();
    CHECK(shown == 1);
}

TEST_CASE("a new configuration replaces the held one with an empty project") {
    Window t;
    t.open(QString(KESTRUM_FIXTURES) + "/config/every_kind.json");
    REQUIRE_FALSE(t.stand().devices().isEmpty());
    QSignalSpy parsed(&t.stand(), &RemoteStand::configFileParsingSuccess);
    t.trigger("actionCreatenew_config");
    // Emptying the project is announced with the same parse signal as a read, exactly once.
    REQUIRE(parsed.count() == 1);
    CHECK(t.stand().devices().isEmpty());
    CHECK(t.stand().axes().isEmpty());
    CHECK(t.stand().project().groups().isEmpty());
}

TEST_CASE("after a new configuration or a read one, no page shows a record that has gone") {
    struct Row {
        const char* what;
        std::function<void(Window&)> step;
    };
    const Row rows[] = {
        {"Create new config", [](Window& t) { t.trigger("actionCreatenew_config"); }},
        // Fewer axes and devices: the rows that were current are gone.
        {"a configuration with fewer rows",
         [](Window& t) { t.open(QString(KESTRUM_FIXTURES) + "/config/link_gears.json"); }},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        // Each row gets its own window on every_kind.json, with current rows picked in the axis,
        // device and group lists before the step.
        Window t;
        t.open(QString(KESTRUM_FIXTURES) + "/config/every_kind.json");
        auto* axes = t.w->findChild<AxisSettingsTab*>();
        auto* devices = t.w->findChild<DeviceSettingsTab*>();
        auto* groups = t.w->findChild<QListWidget*>("igroup_lw");
        REQUIRE(axes);
        REQUIRE(devices);
        REQUIRE(groups);
        // These selections fill the editors and show one group editor. After the step, empty
        // disabled fields and no group editor show the stale rows were dropped.
        axes->setCurrentListRow(2);
        devices->setCurrentListRow(7);
        groups->setCurrentRow(0);
        REQUIRE(visibleGroupEditors(t) == 1);

        r.step(t);
        for (const char* name : {"le_axisName_2", "le_deviceName"}) {
            CAPTURE(name);
            auto* field = t.w->findChild<QLineEdit*>(name);
            REQUIRE(field);
            CHECK(field->text().isEmpty());
            CHECK_FALSE(field->isEnabled());
        }
        CHECK_FALSE(t.w->findChild<QPushButton*>("pb_edit")->isEnabled());
        CHECK(visibleGroupEditors(t) == 0);
        // The system page has no rows: it shows the new project's settings at
        // once, and an edit there reaches the new project.
        auto* model = t.w->findChild<QLineEdit*>("le_modelNumber");
        REQUIRE(model);
        CHECK(model->isEnabled());
        CHECK(model->text() == t.stand().system_settings().model);
        model->setText("M2");
        emit model->editingFinished();
        CHECK(t.stand().system_settings().model == "M2");
    }
}

TEST_CASE("the preview dialog shows its text plainly and read-only") {
    // One text is empty; the other holds markup, an ampersand and JSON. Both must come back
    // character for character, so the edit shows plain text, not rich text.
    for (const QString& text : {QString(), QString("<b>not bold</b> & {\"a\": 1}")}) {
        ConfigPreviewDialog d(text, nullptr);
        CHECK(d.windowTitle() == "Preview");
        CHECK(d.textEdit->isReadOnly());
        CHECK(d.textEdit->toPlainText() == text);
        CHECK(d.textEdit->document()->toPlainText() == text);
    }
}

TEST_CASE("preview of the held and of the last received configuration") {
    Window t;
    t.open(QString(KESTRUM_FIXTURES) + "/config/groups.json");
    const QString held = QString::fromUtf8(t.stand().exportConfig());
    QString shown;
    // The callback reads the dialog's text and rejects it, so each preview closes without waiting
    // for a person.
    auto grab = [&shown](QWidget* d) {
        shown = d->findChild<QTextEdit*>()->toPlainText();
        static_cast<QDialog*>(d)->reject();
    };
    {
        ModalAnswer preview("Preview", "", grab);
        t.trigger("actionConfig_preview");
        CHECK_ANSWERED(preview);
        CHECK(shown == held);
    }
    {
        // Nothing received yet: an empty window.
        shown = "unchanged";
        // Seeding "unchanged" first means an empty result proves the callback ran and read an
        // empty window.
        ModalAnswer preview("Preview", "", grab);
        t.trigger("actionLastConfig_preview");
        CHECK_ANSWERED(preview);
        CHECK(shown.isEmpty());
    }
}

TEST_CASE("a configuration that cannot be written as text: save, preview and send refuse") {
    Window t;
    QTemporaryDir files;
    t.open(QString(KESTRUM_FIXTURES) + "/config/modern_axes.json");
    // The modern axes' CNC driver is the first device: without it they have
    // no text.
    t.stand().deleteDevice(0);
    // The exception's own message is the text each refusing action must show, so it is taken from
    // a direct export.
    std::string reason;
    try {
        t.stand().exportConfig();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    REQUIRE_FALSE(reason.empty());
    const QString text = QString::fromStdString(reason);

    {
        FileDialogAnswers answers({files.path() + "/sub/out.json"});
        ModalAnswer box(text, "OK");
        t.trigger("actionSave_config_to_file");
        CHECK_ANSWERED(box);
        CHECK_FALSE(QFileInfo::exists(files.path() + "/sub/out.json"));
        // The chosen folder is remembered though nothing was written, as with the unwritable save.
        CHECK(Settings::instance()->configPath() == files.path() + "/sub");
    }
    {
        ModalAnswer box(text, "OK");
        t.trigger("actionConfig_preview");
        CHECK_ANSWERED(box);
    }
    {
        // Enabling the remote controls lets the send action run without a link. Its refusal must
        // come before any config.json is written to the working folder.
        t.w->setRemoteControlsEnabled(true);
        ModalAnswer box(text, "OK");
        t.trigger("actionWrite_configuration");
        CHECK_ANSWERED(box);
        CHECK_FALSE(QFileInfo::exists(t.work.path() + "/config.json"));
    }
    // Once the three boxes are answered, no shared error box is left showing.
    CHECK(t.errorBox().isEmpty());
}

TEST_CASE("fetched logs are saved only inside the chosen folder") {
    struct Row {
        const char* what;
        QStringList paths;
        QStringList written; // relative to the folder, sorted
        QString box;
    };
    // Each refused path adds one line of this form. Several refusals are joined by newlines, as
    // the empty-name row expects.
    const QString refused = "Log not saved, unsafe name: \"%1\"";
    // A leading slash is dropped, so /var/log/motion/x.log is written as var/log/motion/x.log.
    // Paths with "..", an empty name, "/" or a NUL are refused, and the NUL appears as \x00 in the
    // message.
    const Row rows[] = {
        {"absolute nested path", {"/var/log/motion/x.log"}, {"var/log/motion/x.log"}, ""},
        {"no leading slash", {"motion.log"}, {"motion.log"}, ""},
        {"dot-dot first", {"../escape.log", "/ok.log"}, {"ok.log"}, refused.arg("../escape.log")},
        {"dot-dot in the middle",
         {"/var/../../escape.log", "/var/log/a.log"},
         {"var/log/a.log"},
         refused.arg("/var/../../escape.log")},
        // Refused even where it would clean away inside the folder.
        {"dot-dot staying inside", {"/var/../inside.log"}, {}, refused.arg("/var/../inside.log")},
        {"empty name and root",
         {"", "/", "/b.log"},
         {"b.log"},
         refused.arg("") + "\n" + refused.arg("/")},
        {"NUL byte", {QString("/a") + QChar(0) + "b.log"}, {}, refused.arg("/a\\x00b.log")},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        Window t;
        QTemporaryDir root;
        QStringList logs;
        for (const QString& p : row.paths)
            logs << "log of " + p + " \u00e9";
        FileDialogAnswers answers({root.path()});
        t.w->logsLoaded(logs, row.paths);
        REQUIRE(answers.calls().size() == 1);
        CHECK(answers.calls()[0].kind == FileDialogAnswers::Kind::Folder);
        CHECK(answers.calls()[0].caption == "Pick root folder");
        CHECK(filesUnder(root.path()) == row.written);
        CHECK(t.errorBox() == row.box);
        // The status counts written against given paths; "dot-dot first", for example, gives 1 of
        // 2.
        CHECK(t.w->statusBar()->currentMessage() == QString("Logs saved under %1: %2 of %3")
                                                        .arg(root.path())
                                                        .arg(row.written.size())
                                                        .arg(row.paths.size()));
        for (int i = 0; i < row.paths.size(); ++i) {
            // One leading slash is stripped to find where each file should be; only the paths
            // expected as written are compared.
            const QString rel = row.paths[i].mid(row.paths[i].startsWith('/') ? 1 : 0);
            if (row.written.contains(rel))
                CHECK(file_bytes(root.path() + "/" + rel) == logs[i].toUtf8());
        }
        // Nothing beside the folder either.
        CHECK_FALSE(QFileInfo::exists(QFileInfo(root.path()).dir().filePath("escape.log")));
    }
}

TEST_CASE("no logs: the box, and the remote actions enabled again") {
    Window t;
    // The remote actions are switched off first, so enabling them again is visibly the work of the
    // empty logs.
    t.w->setRemoteControlsEnabled(false);
    FileDialogAnswers answers;
    t.w->logsLoaded({}, {});
    CHECK(t.errorBox() == "No logs available");
    // No folder is asked for when there is nothing to save.
    CHECK(answers.calls().isEmpty());
    CHECK(t.w->findChild<QAction*>("actionRead_configuration")->isEnabled());
}

TEST_CASE("sending a startup script starts the restart cycle and hands the checked text on") {
    Window t;
    t.w->setRemoteControlsEnabled(true);
    QSignalSpy appsList(t.w.get(), &MainWindow::setAppsList);
    QTemporaryDir files;
    const QString script = files.filePath("startup.json");
    const QByteArray list = R"({"apps": [{"name": "motion"}, {"name": "io"}]})";
    // The file starts with the UTF-8 byte order mark EF BB BF; the text handed on must be the list
    // without those three bytes.
    write_bytes(script, "\xEF\xBB\xBF" + list);
    FileDialogAnswers answers({script});
    t.trigger("actionWrite_startup_script");
    REQUIRE(answers.calls().size() == 1);
    CHECK(answers.calls()[0].caption == "Open startup file");
    // The open dialog for the script is given no starting folder.
    CHECK(answers.calls()[0].dir.isEmpty());
    // The bytes the window read and checked, not the path (the daemon's
    // thread would read the file again, perhaps changed by then).
    REQUIRE(appsList.count() == 1);
    CHECK(appsList[0][0].toByteArray() == list);
    CHECK(t.w->statusBar()->currentMessage() ==
          "Sent the startup script startup.json (applications: 2); they restart");
    // The restart cycle takes away the remote actions and the Connect button.
    CHECK_FALSE(t.w->findChild<QAction*>("actionWrite_configuration")->isEnabled());
    CHECK_FALSE(t.w->findChild<QPushButton*>("pb_connect")->isEnabled());
}

TEST_CASE("the startup wizard shows a task link that is down and keeps its text") {
    LockedConsole console;
    // The stand, page and wizard are built alone with no link, so every Pull and Push write fails.
    RemoteStand stand;
    TaskManagerTab tab(nullptr, &stand);
    StartupWizard wizard(&tab, nullptr);
    wizard.show();
    auto* edit = wizard.findChild<QTextEdit*>();
    REQUIRE(edit);
    edit->setPlainText("hand-edited");
    // Finds a wizard button by its exact text. FAIL throws, and the return after it only gives the
    // lambda one return type.
    auto button = [&wizard](const char* text) {
        for (QPushButton* b : wizard.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        FAIL("no button " << text);
        return static_cast<QPushButton*>(nullptr);
    };
    for (const char* name : {"Pull", "Push"}) {
        CAPTURE(name);
        // The page has no line link: its write fails.
        ModalAnswer box("tcp_write_error", "OK");
        button(name)->click();
        CHECK_ANSWERED(box);
        // A failed write keeps the hand-edited text and leaves no override cursor.
        CHECK(edit->toPlainText() == "hand-edited");
        CHECK(QApplication::overrideCursor() == nullptr);
    }
    // Ok accepts the wizard and closes it.
    button("Ok")->click();
    CHECK(wizard.result() == QDialog::Accepted);
    CHECK_FALSE(wizard.isVisible());
}

TEST_CASE("the loading dialog: made on first use, its caption follows the stages") {
    Window t;
    // No dialog yet: a stage changes nothing and makes none.
    t.w->multipacketStageUpdate("stage 0");
    CHECK(t.w->loadingMsg == nullptr);

    // The first setup makes the dialog, shown modal from 0 with the given caption.
    t.w->setupLoadingMsg("Loading");
    QProgressDialog* dialog = t.w->loadingMsg;
    REQUIRE(dialog);
    CHECK(dialog->isVisible());
    CHECK(dialog->isModal());
    CHECK(dialog->labelText() == "Loading");
    CHECK(dialog->value() == 0);
    CHECK_FALSE(dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    t.w->multipacketStageUpdate("stage 2");
    CHECK(dialog->labelText() == "stage 2");

    // Hidden by hand, the dialog is reused by the next setup, which shows it again with the new
    // caption.
    dialog->hide();
    t.w->setupLoadingMsg("Again");
    CHECK(t.w->loadingMsg == dialog);
    CHECK(dialog->isVisible());
    CHECK(dialog->labelText() == "Again");
}

TEST_CASE("a loading dialog ended before the event loop runs stays hidden until the next one") {
    // Each way a transfer's dialog ends, in the same pass that opened it, as
    // a reply dropped at once or a time-out does.
    const std::vector<std::pair<std::string, std::function<void(Window&)>>> endings = {
        {"the transfer's ending", [](Window& t) { t.w->endLoadingMsg(); }},
        {"Cancel",
         [](Window& t) {
             // Clicks the first push button found in the dialog, which is taken as its Cancel
             // button.
             QPushButton* cancel = t.w->loadingMsg->findChild<QPushButton*>();
             REQUIRE(cancel);
             cancel->click();
         }},
        {"100 %", [](Window& t) { t.w->loadingMsg->setValue(100); }},
    };
    for (const auto& ending : endings) {
        const std::string& name = ending.first;
        const auto& end = ending.second;
        CAPTURE(name);
        Window t;
        t.w->setupLoadingMsg("Loading");
        QProgressDialog* dialog = t.w->loadingMsg;
        REQUIRE(dialog);
        REQUIRE(dialog->isVisible());
        // The ending runs in the same pass that opened the dialog, before the event loop has
        // turned.
        end(t);
        CHECK_FALSE(dialog->isVisible());
        // A zero-interval timer started after the dialog's own show timer
        // (also zero: minimum duration 0) fires after it.
        QTimer after;
        after.setSingleShot(true);
        QSignalSpy fired(&after, &QTimer::timeout);
        after.start(0);
        REQUIRE(QTest::qWaitFor([&] { return fired.count() > 0; }, hangMs()));
        CHECK_FALSE(dialog->isVisible());

        // After any ending, the next setup reuses the dialog, shown again from 0 with the new
        // caption.
        t.w->setupLoadingMsg("Next");
        CHECK(dialog->isVisible());
        CHECK(dialog->value() == 0);
        CHECK(dialog->labelText() == "Next");
        end(t);
        CHECK_FALSE(dialog->isVisible());
    }
}

TEST_CASE("a configuration read again keeps the axis and device lists' current rows") {
    Window t;
    const QString path = QString(KESTRUM_FIXTURES) + "/config/every_kind.json";
    t.open(path);
    auto* axes = t.w->findChild<AxisSettingsTab*>();
    auto* devices = t.w->findChild<DeviceSettingsTab*>();
    REQUIRE(axes);
    REQUIRE(devices);
    // At least two rows per list are needed, so that keeping row 1 cannot be mistaken for a list
    // that fell back to its first row.
    REQUIRE(axes->rowCount() > 1);
    REQUIRE(devices->rowCount() > 1);
    axes->setCurrentListRow(1);
    devices->setCurrentListRow(1);
    // Opening the same path again re-reads the whole configuration.
    t.open(path);
    CHECK(axes->currentListRow() == 1);
    CHECK(devices->currentListRow() == 1);
}

TEST_CASE("a picked configuration file that is no configuration is refused before it is read") {
    Window t;
    t.open(QString(KESTRUM_FIXTURES) + "/config/groups.json");
    const QByteArray before = t.stand().exportConfig();
    QTemporaryDir files;
    const QByteArray good = fixture("groups.json");
    // Bad files are built against the configuration's byte bound and a good text, and three
    // counted lists are appended to them.
    QVector<HostileFile> rows = hostile_files(files, ConfigBounds::MaxBytes, good);
    // Counted before any record is built.
    auto many = [&](const char* list, int n) {
        // many("axes", 2) writes {"axes": [{},{}]} to axes.json and returns its path.
        QByteArray doc = QByteArray("{\"") + list + "\": [";
        for (int i = 0; i < n; ++i)
            doc += i ? ",{}" : "{}";
        doc += "]}";
        const QString path = files.filePath(QString(list) + ".json");
        write_bytes(path, doc);
        return path;
    };
    rows.append({"too many devices", many("devices", ConfigBounds::MaxDevices + 1),
                 "4097 devices, more than the 4096 accepted"});
    rows.append({"too many axes", many("axes", ConfigBounds::MaxAxes + 1),
                 "4097 axes, more than the 4096 accepted"});
    rows.append({"too many interpolation groups", many("intgroups", ConfigBounds::MaxGroups + 1),
                 "4097 interpolation groups, more than the 4096 accepted"});
    for (const HostileFile& f : rows) {
        CAPTURE(f.name);
        QSignalSpy parsed(&t.stand(), &RemoteStand::configFileParsingSuccess);
        t.open(f.path);
        const QString box = t.errorBox();
        CHECK(box.startsWith("Configuration not loaded: "));
        CHECK(box.contains(f.reason));
        CHECK(parsed.count() == 0);
        CHECK(t.stand().exportConfig() == before);
        // Boxes are hidden after each row, as the shared box keeps collecting messages while it is
        // open.
        for (QMessageBox* b : t.w->findChildren<QMessageBox*>())
            b->hide();
    }
}

TEST_CASE("a picked startup script that is no text file is refused and nothing restarts") {
    Window t;
    t.w->setRemoteControlsEnabled(true);
    QTemporaryDir files;
    for (const HostileFile& f :
         hostile_files(files, RemoteStand::MaxAppsListBytes, "{\"apps\": [\n{\"name\": \"a\"}]}")) {
        CAPTURE(f.name);
        QSignalSpy appsList(t.w.get(), &MainWindow::setAppsList);
        FileDialogAnswers answers({f.path});
        t.trigger("actionWrite_startup_script");
        CHECK(t.errorBox().startsWith("Startup script not sent: "));
        CHECK(t.errorBox().contains(f.reason));
        CHECK(appsList.count() == 0);
        // A refused script starts no restart cycle, so the remote actions stay on.
        CHECK(t.w->findChild<QAction*>("actionWrite_configuration")->isEnabled());
        for (QMessageBox* b : t.w->findChildren<QMessageBox*>())
            b->hide();
    }
}

TEST_CASE("unsaved edits are kept unless the engineer discards or saves them") {
    struct Row {
        const char* what;
        const char* action;
        QString picked; // what the open dialog answers, empty for none
    };
    const QString other = QString(KESTRUM_FIXTURES) + "/config/every_kind.json";
    // Each action is tried with each of the three answers, in a fresh window every time.
    const Row actions[] = {
        {"Create new config", "actionCreatenew_config", QString()},
        {"Open config file", "actionRead_config_from_file", other},
    };
    const char* const answersToBox[] = {"Cancel", "Discard", "Save"};
    for (const Row& a : actions) {
        for (const char* button : answersToBox) {
            CAPTURE(a.what);
            CAPTURE(button);
            Window t;
            QTemporaryDir files;
            t.open(QString(KESTRUM_FIXTURES) + "/config/groups.json");
            // Nothing edited: no question.
            {
                FileDialogAnswers answers;
                if (!a.picked.isEmpty())
                    answers.add(a.picked);
                t.trigger(a.action);
                // With nothing edited the action runs without a question, so no dialog arrives
                // that the answers do not expect.
                CHECK(answers.unexpected() == 0);
            }
            // groups.json is reopened because Create new emptied the project; the edit then makes
            // it differ from the file.
            t.open(QString(KESTRUM_FIXTURES) + "/config/groups.json");
            t.stand().setModelNumber("edited");
            const QByteArray edited = t.stand().exportConfig();

            QSignalSpy parsed(&t.stand(), &RemoteStand::configFileParsingSuccess);
            FileDialogAnswers answers;
            if (!a.picked.isEmpty())
                answers.add(a.picked);
            const QString saved = files.filePath("saved.json");
            // Save also needs a path for its save dialog.
            if (std::string(button) == "Save")
                answers.add(saved);
            ModalAnswer box("The configuration has changes that are not saved. Save them first?",
                            button);
            t.trigger(a.action);
            CHECK_ANSWERED(box);
            // Cancel keeps the edited project and emits no parse; Discard and Save both go on and
            // replace it.
            if (std::string(button) == "Cancel") {
                CHECK(parsed.count() == 0);
                CHECK(t.stand().exportConfig() == edited);
            } else {
                CHECK(parsed.count() == 1);
                CHECK(t.stand().exportConfig() != edited);
            }
            // Only Save writes saved.json, holding the edited text; in the other cases the file
            // must be missing.
            CHECK(file_bytes(saved) == (std::string(button) == "Save" ? edited : "<missing>"));
        }
    }
}
