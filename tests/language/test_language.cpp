// The interface language of the main window: the start in the stored
// language, the switches from the menu and the settings dialog, what a switch
// keeps on screen while the links are up, the catalogue against the texts of
// the code and each translation against its source, and message boxes shown
// in Russian.
#include <doctest/doctest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest/QTest>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "ui/shell/mainwindow.h"
#include "ui/tools/mechanicalgearcalc.h"
#include "ui/widgets/filedialogs.h"
#include "link/RemoteStand.h"
#include "model/settings.h"
#include "model/user_file.h"
#include "support/file_bytes.h"
#include "support/file_dialog_answers.h"
#include "support/locked_console.h"
#include "support/modal_answer.h"
#include "support/preference_store.h"
#include "support/sim_fixture.h"
#include "support/window_test_helpers.h"
#include "support/time_scale.h"

namespace {

// Time limit for the link waits, scaled through scaledMs.
const int kWaitMs = scaledMs(20000);

// What the persistent store holds under "language" (empty when nothing).
QString storedLanguage() {
    // Reads the key "language" of the group "conf" from the INI file at preferenceFile().
    return QSettings(preferenceFile(), QSettings::IniFormat).value("conf/language").toString();
}

// The texts that the form's language decides, in a fixed order.
QStringList shownTexts(MainWindow& w) {
    // The order here is the order of kEnglish and kRussian: menu bar titles, the actions of
    // menuSystem and menuSystem_2 without separators, the menuLanguage_2 title and actions, the
    // tab texts, four status labels and the connect button.
    QStringList texts;
    for (QAction* a : w.menuBar()->actions())
        texts << a->text();
    for (QAction* a : child<QMenu>(w, "menuSystem")->actions())
        if (!a->isSeparator())
            texts << a->text();
    for (QAction* a : child<QMenu>(w, "menuSystem_2")->actions())
        if (!a->isSeparator())
            texts << a->text();
    texts << child<QMenu>(w, "menuLanguage_2")->title();
    for (QAction* a : child<QMenu>(w, "menuLanguage_2")->actions())
        texts << a->text();
    auto* tabs = child<QTabWidget>(w, "tabWidget");
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    for (const char* name : {"l_sysStatusTitle", "l_sysStatus", "l_ctrStatusTitle", "l_ctrStatus"})
        texts << child<QLabel>(w, name)->text();
    texts << child<QPushButton>(w, "pb_connect")->text();
    return texts;
}

// Both status labels read "Disconnected" on a window with no links.
const QStringList kEnglish = {"File", "System", "Settings", "Utilities",
                              // File
                              "Create new config", "Open config file", "Save config to file",
                              "Config preview", "LastLoadedConfig", "Settings", "Exit",
                              // System
                              "Read configuration", "Send configuration", "Read startup script",
                              "Send startup script", "Startup wizard",
                              // Settings
                              "Language", "Russian", "English",
                              // pages
                              "Axis control", "Axis settings", "Device control", "Device settings",
                              "InterpolationGroups", "System settings", "System tasks", "Telemetry",
                              // status and button
                              "System status:", "Disconnected",
                              "Controller status:", "Disconnected", "Connect"};

// Config preview, LastLoadedConfig, Startup wizard, InterpolationGroups and Telemetry keep their
// source text when Russian is shown.
const QStringList kRussian = {"Файл",
                              "Система",
                              "Настройки",
                              "Утилиты",
                              "Создать новую конфигурацию",
                              "Открыть файл настроек",
                              "Сохранить настройки в файл",
                              "Config preview",
                              "LastLoadedConfig",
                              "Настройки",
                              "Выход",
                              "Прочитать настройки",
                              "Записать настройки",
                              "Прочитать стартовый скрипт",
                              "Записать стартовый скрипт",
                              "Startup wizard",
                              "Язык",
                              "Русский",
                              "Английский",
                              "Управление осью",
                              "Настройки оси",
                              "Управление устройством",
                              "Настройки устройств",
                              "InterpolationGroups",
                              "Системные настройки",
                              "Системные процессы",
                              "Telemetry",
                              "Статус системы:",
                              "Разъединен",
                              "Статус контроллера:",
                              "Разъединен",
                              "Подключить"};

// Checked after each switch as well, so these Russian texts stay the same in English.
const QString kUtilities[] = {"Снимок состояния", "Мастер сетевых настроек", "Мастер обновлений"};

// Texts of the pages that follow the language through update_config.
QStringList pageTexts(MainWindow& w) {
    // Header columns 0 and 2 of the tasks table; the second reads "PID" in both languages.
    auto* tasks = child<QTableWidget>(w, "tw_tasks");
    return {child<QPushButton>(w, "pb_start")->text(),
            child<QPushButton>(w, "pb_logs")->text(),
            tasks->horizontalHeaderItem(0)->text(),
            tasks->horizontalHeaderItem(2)->text(),
            child<QGroupBox>(w, "gb_parameters")->title(),
            child<QPushButton>(w, "pb_readAllParams")->text(),
            child<QPushButton>(w, "pb_loadEncoderMaster")->text(),
            child<QGroupBox>(w, "groupBox_3")->title(),
            child<QPushButton>(w, "pb_stopAll")->text()};
}
const QStringList kEnglishPages = {"Start", "Export logs", "Task", "PID",
                                   // device parameters
                                   "Device parameter editor", "Read all", "Load Encoder Wizard",
                                   // axis control
                                   "Limits", "Stop all"};
const QStringList kRussianPages = {"Старт",
                                   "Экспорт логов",
                                   "Процесс",
                                   "PID",
                                   "Редактор параметров устройства",
                                   "Прочитать все",
                                   "Мастер выходного датчика",
                                   "Пределы",
                                   "Остановить все"};

// What checkCommon checks does not change with the language.
void checkCommon(MainWindow& w) {
    CHECK(w.windowTitle() == "Kestrum v1.0");
    const QList<QAction*> tools = child<QMenu>(w, "menuUtilities")->actions();
    REQUIRE(tools.size() == 3);
    for (int i = 0; i < 3; ++i)
        CHECK(tools[i]->text() == kUtilities[i]);
    // Made before the language is applied, and retranslation leaves it.
    const QList<QLabel*> permanent = w.statusBar()->findChildren<QLabel*>();
    // Exactly one label is a child of the status bar, and retranslation leaves its text.
    REQUIRE(permanent.size() == 1);
    CHECK(permanent[0]->text() == "Errors: None    ");
}

} // namespace

TEST_CASE("the window starts in the stored language and switches both ways") {
    // Doctest runs the case once per SUBCASE, so each subcase gets its own working folder and
    // window; the first relies on no language being stored yet.
    TemporaryWorkingFolder cwd;

    SUBCASE("first start: Russian, and the choice is stored") {
        MainWindow w;
        CHECK(shownTexts(w) == kRussian);
        CHECK(pageTexts(w) == kRussianPages);
        checkCommon(w);
        // The address field starts with the zero-padded form of the local address.
        CHECK(child<QLineEdit>(w, "le_ip")->text() == "127.000.000.001");
        // The first start writes its default, "ru", to the store.
        CHECK(storedLanguage() == "ru");

        LockedConsole console;
        child<QAction>(w, "actionEnglish")->trigger();
        // A switch prints exactly one line on the console.
        CHECK(console.text() == "Updating language to en\r\n");
        CHECK(shownTexts(w) == kEnglish);
        CHECK(pageTexts(w) == kEnglishPages);
        checkCommon(w);
        CHECK(storedLanguage() == "en");
        // The Settings instance holds the new code as well as the store.
        CHECK(Settings::instance()->language() == "en");

        child<QAction>(w, "actionRussian")->trigger();
        CHECK(shownTexts(w) == kRussian);
        CHECK(pageTexts(w) == kRussianPages);
        CHECK(storedLanguage() == "ru");
    }
    SUBCASE("stored English") {
        Settings::instance()->setLanguage("en");
        MainWindow w;
        CHECK(shownTexts(w) == kEnglish);
        checkCommon(w);
    }
    SUBCASE("an unknown code shows the source texts and is stored again unchanged") {
        // No catalogue exists for "de", so the source texts, which are the English ones, are
        // shown.
        Settings::instance()->setLanguage("de");
        MainWindow w;
        CHECK(shownTexts(w) == kEnglish);
        CHECK(storedLanguage() == "de");
        // From there, Russian installs its catalogue as usual.
        child<QAction>(w, "actionRussian")->trigger();
        CHECK(shownTexts(w) == kRussian);
    }
}

TEST_CASE("the gear calculator is built in the language shown") {
    TemporaryWorkingFolder cwd;
    MainWindow w;
    // The dialog's own form and the classic editor inside it have separate
    // catalogue contexts; a fixed Russian text reads the same in both languages.
    const auto texts = [] {
        MechanicalGearCalc calc(nullptr);
        return QStringList{calc.windowTitle(), child<QLabel>(calc, "l_gear1_2")->text(),
                           child<QCheckBox>(calc, "cb_twoLink")->text(),
                           child<QCheckBox>(calc, "cb_linksMode")->text()};
    };
    CHECK(texts() == QStringList{"Калькулятор разрешения оси",
                                 "Множитель передачи:", "Двухступенчатая", "Наборный режим"});
    child<QAction>(w, "actionEnglish")->trigger();
    // "Наборный режим" is the same in both languages, as the comment above says.
    CHECK(texts() == QStringList{"Axis resolution calculator", "Gear multiplier:", "Two-link",
                                 "Наборный режим"});
}

TEST_CASE("choosing the language already shown prints the line and changes nothing") {
    TemporaryWorkingFolder cwd;
    MainWindow w;
    auto* ip = child<QLineEdit>(w, "le_ip");
    ip->setText("10.0.0.7");
    // Emptying the store shows whether choosing the shown language writes anything; storedLanguage
    // stays empty below, so it does not.
    clear_preference_store();

    LockedConsole console;
    child<QAction>(w, "actionRussian")->trigger();
    CHECK(console.text() == "Updating language to ru\r\n");
    CHECK(shownTexts(w) == kRussian);
    // The typed address survives, so choosing the same language does not reset the form from
    // settings.
    CHECK(ip->text() == "10.0.0.7");
    CHECK(storedLanguage().isEmpty());
}

TEST_CASE("the settings dialog follows the language, and its reset applies the default one") {
    TemporaryWorkingFolder cwd;
    Settings::instance()->setLanguage("en");
    MainWindow w;
    {
        // Given the dialog's title, the button to press and a check to run on the dialog;
        // CHECK_ANSWERED then confirms the dialog was met.
        ModalAnswer english("Settings", "Cancel", [](QWidget* d) {
            CHECK(child<QLabel>(*d, "label_3")->text() == "Target IP address:");
        });
        child<QAction>(w, "actionSettings")->trigger();
        CHECK_ANSWERED(english);
    }
    {
        // "Set to defaults" brings back Russian at once, while the dialog is
        // open; the dialog itself was built in English.
        ModalAnswer reset("Settings", "Cancel",
                          [](QWidget* d) { child<QPushButton>(*d, "pb_defaults")->click(); });
        child<QAction>(w, "actionSettings")->trigger();
        CHECK_ANSWERED(reset);
    }
    // The reset took effect even though the dialog was closed with Cancel.
    CHECK(shownTexts(w) == kRussian);
    CHECK(storedLanguage() == "ru");
    {
        // The dialog's title is now Russian as well, since it is built in the language current
        // when it opens.
        ModalAnswer russian("Настройки", "Cancel", [](QWidget* d) {
            CHECK(child<QLabel>(*d, "label_3")->text() == "Целевой IP адрес:");
            CHECK(child<QLabel>(*d, "label_5")->text() == "Порт NCPI Tolvark");
            // No catalogue entry: the source text.
            CHECK(child<QLabel>(*d, "label_4")->text() == "Tolvark json port");
        });
        child<QAction>(w, "actionSettings")->trigger();
        CHECK_ANSWERED(russian);
    }
}

TEST_CASE("a switch keeps the links' state, the identification and the typed address") {
    TemporaryWorkingFolder cwd;
    LockedConsole console;
    SimFixture sim;
    Settings* s = Settings::instance();
    // The four ports point at the simulator's daemon, command, notification and JSON API
    // endpoints.
    s->setDaemonPort(QString::number(sim.daemonPort()));
    s->setTolvarkPort(QString::number(sim.commandPort()));
    s->setTolvarkNcpiPort(QString::number(sim.notificationPort()));
    s->setProtobufPort(QString::number(sim.jsonApiPort()));
    MainWindow w;
    auto* button = child<QPushButton>(w, "pb_connect");
    auto* ip = child<QLineEdit>(w, "le_ip");
    auto* sysStatus = child<QLabel>(w, "l_sysStatus");
    auto* ctrStatus = child<QLabel>(w, "l_ctrStatus");

    ip->setText("127.000.000.001");
    button->click();
    const QString identification = "Kestrum,Motion server simulator,SIM0001,5-16(version:516)";
    // Connected means the button is enabled again with "Отключить", the system status reads
    // "Подключен" and the controller status holds the simulator's identification.
    REQUIRE(QTest::qWaitFor(
        [&] {
            return button->isEnabled() && button->text() == "Отключить" &&
                   sysStatus->text() == "Подключен" && ctrStatus->text() == identification;
        },
        kWaitMs));
    // A switch must keep this text rather than reload the stored address.
    ip->setText("127.0.0.1"); // typed after connecting, never stored

    struct Step {
        const char* action;
        const char* button;
        const char* connected;
    };
    // English first, then back to Russian, with the links up all the time.
    const Step steps[] = {{"actionEnglish", "Disconnect", "Connected"},
                          {"actionRussian", "Отключить", "Подключен"}};
    for (const Step& step : steps) {
        CAPTURE(step.action);
        child<QAction>(w, step.action)->trigger();
        CHECK(button->text() == step.button);
        CHECK(button->isEnabled());
        CHECK(sysStatus->text() == step.connected);
        // The identification comes from the device and is not translated.
        CHECK(ctrStatus->text() == identification);
        CHECK(ip->text() == "127.0.0.1");
    }

    // The next press disconnects both links.
    button->click();
    // The status labels change at once; the button is re-enabled only after both simulator sides
    // have no open connections.
    CHECK(sysStatus->text() == "Разъединен");
    CHECK(ctrStatus->text() == "Разъединен");
    CHECK(QTest::qWaitFor(
        [&] {
            return button->isEnabled() && button->text() == "Подключить" &&
                   sim.daemon().openConnections() == 0 && sim.command().openConnections() == 0;
        },
        kWaitMs));

    // Down, a switch shows the links as down.
    child<QAction>(w, "actionEnglish")->trigger();
    CHECK(button->text() == "Connect");
    CHECK(sysStatus->text() == "Disconnected");
    CHECK(ctrStatus->text() == "Disconnected");
}

namespace {

using Catalogue = std::map<QString, std::set<QString>>;

// Reads the contexts and source texts of a translation source file; entries
// marked as no longer in the code are left out.
Catalogue readCatalogue(const QString& path) {
    QFile file(path);
    REQUIRE_MESSAGE(file.open(QIODevice::ReadOnly), path.toStdString());
    QXmlStreamReader xml(&file);
    Catalogue result;
    QString context;
    QString source;
    while (!xml.atEnd()) {
        // Only start elements matter; the text of an element is taken whole by readElementText.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A context's name comes before its messages, and a source before its translation, so the
        // current values pair up when a translation is met.
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation")) {
            // Entries marked vanished or obsolete are dropped; any other type, unfinished ones
            // included, counts as present.
            const bool gone = xml.attributes().value("type") == QLatin1String("vanished") ||
                              xml.attributes().value("type") == QLatin1String("obsolete");
            if (!gone)
                result[context].insert(source);
        }
    }
    REQUIRE_MESSAGE(!xml.hasError(), xml.errorString().toStdString());
    return result;
}

// Collapses inner whitespace, trims the ends and lowercases, so "Read  all " and "read all"
// compare equal.
QString normalised(QString text) {
    return text.simplified().toLower();
}

} // namespace

TEST_CASE("every catalogue entry of a context in the code matches a text of the code") {
    QTemporaryDir dir;
    const QString extracted = dir.filePath("code.ts");
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // lupdate extracts every translatable text under ui into a temporary .ts; -no-obsolete keeps
    // only texts the code holds now.
    lupdate.start(KESTRUM_LUPDATE, {"-silent", "-no-obsolete",
                                    QStringLiteral(KESTRUM_SOURCE_DIR) + "/ui", "-ts", extracted});
    REQUIRE(lupdate.waitForFinished(scaledMs(25000)));
    // Output is merged, so a failed run shows its own messages.
    REQUIRE_MESSAGE(lupdate.exitCode() == 0, lupdate.readAll().toStdString());

    const Catalogue code = readCatalogue(extracted);
    const Catalogue catalogue =
        readCatalogue(QStringLiteral(KESTRUM_SOURCE_DIR) + "/resources/Kestrum_ru_RU.ts");
    // A std::map count is 0 or 1, so this checks that extraction found the MainWindow context at
    // all.
    REQUIRE(code.count("MainWindow") == 1);

    // Texts of the window's file actions, which are not built yet: they are
    // left unchecked while the code has no text like them.
    const std::set<std::pair<QString, QString>> notYetBuilt = {
        {"MainWindow", "JSON files (*.json)"},
        {"MainWindow", "Open configuration file"},
        {"MainWindow", "Save configuration file"},
        {"MainWindow", "Open startup file"},
        {"MainWindow", "Pick root folder"},
        {"MainWindow", "No logs available"},
        {"MainWindow", "Unable to open file, unknown error."},
    };

    // Only contexts that also appear in the code are checked, and only the entries the code lacks.
    for (const auto& [context, sources] : catalogue) {
        const auto inCode = code.find(context);
        if (inCode == code.end())
            continue; // its page is not built yet
        for (const QString& source : sources) {
            if (inCode->second.count(source))
                continue;
            CAPTURE(context.toStdString());
            CAPTURE(source.toStdString());
            // A code text equal to the entry once normalised means a difference of case or
            // spacing; it is reported with the code's wording.
            QString near;
            for (const QString& text : inCode->second)
                if (normalised(text) == normalised(source))
                    near = text;
            CHECK_MESSAGE(near.isEmpty(), "the code says \"" << near.toStdString() << "\"");
            // An entry that matches nothing even when normalised must be one of the listed texts
            // not yet built.
            if (near.isEmpty())
                CHECK_MESSAGE(notYetBuilt.count({context, source}), "no such text in the code");
        }
    }
}

namespace {

// Each message of the catalogue: context, source and translation.
struct CatalogueMessage {
    QString context;
    QString source;
    QString translation;
};

// The context carries over between messages, and a message is appended at every translation
// element, an empty translation included.
QVector<CatalogueMessage> readMessages(const QString& path) {
    QFile file(path);
    REQUIRE_MESSAGE(file.open(QIODevice::ReadOnly), path.toStdString());
    QXmlStreamReader xml(&file);
    QVector<CatalogueMessage> result;
    CatalogueMessage message;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            message.context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            message.source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation")) {
            message.translation = xml.readElementText();
            result.append(message);
        }
    }
    REQUIRE_MESSAGE(!xml.hasError(), xml.errorString().toStdString());
    return result;
}

// The numbered place markers of a text, sorted: "%2 %1 %1" gives "%1 %1 %2".
QStringList placeMarkers(const QString& text) {
    QStringList markers;
    // Matches %1 to %99 and so on, and %n; sorting ignores their order, while repeats stay, so "%1
    // %1" and "%1" differ.
    QRegularExpressionMatchIterator it = QRegularExpression("%(\\d+|n)").globalMatch(text);
    while (it.hasNext())
        markers << it.next().captured(0);
    markers.sort();
    return markers;
}

} // namespace

TEST_CASE("every translation keeps the place markers and the edge spaces of its source") {
    // A translation that drops "%2" shows the argument nowhere, and one that
    // drops a trailing space runs the device name that the code appends into
    // the last word.
    const QVector<CatalogueMessage> messages =
        readMessages(QStringLiteral(KESTRUM_SOURCE_DIR) + "/resources/Kestrum_ru_RU.ts");
    REQUIRE(!messages.isEmpty());
    for (const CatalogueMessage& m : messages) {
        // An empty translation makes the source text appear, so there is nothing to compare.
        if (m.translation.isEmpty())
            continue; // shows the source text
        CAPTURE(m.context.toStdString());
        CAPTURE(m.source.toStdString());
        CHECK(placeMarkers(m.translation) == placeMarkers(m.source));
        CHECK(m.translation.endsWith(' ') == m.source.endsWith(' '));
        CHECK(m.translation.startsWith(' ') == m.source.startsWith(' '));
    }
}

TEST_CASE("the boxes for refused files and unsaved edits speak Russian") {
    TemporaryWorkingFolder cwd;
    MainWindow w; // Russian from the first start
    QTemporaryDir files;
    const QString binary = files.filePath("binary.json");
    // Sixteen bytes: the JSON text followed by one NUL byte, which makes the file no text.
    write_bytes(binary, QByteArray("{\"devices\": []}\0", 16));
    const QString folder = files.filePath("folder");
    REQUIRE(QDir().mkdir(folder));

    // The text of the visible critical box, or an empty string when none is shown.
    const auto errorBox = [&w] {
        for (QMessageBox* box : w.findChildren<QMessageBox*>())
            if (box->icon() == QMessageBox::Critical && box->isVisible())
                return box->text();
        return QString();
    };
    // The answer is queued for the next file dialog before the read action is triggered.
    const auto open = [&w](const QString& path) {
        FileDialogAnswers answers({path});
        child<QAction>(w, "actionRead_config_from_file")->trigger();
    };

    // A picked configuration that is no text is refused in the error box.
    open(binary);
    // The expected reason is computed from the file's own bytes, so the box must end with the
    // decoder's error.
    const QString nul = QString::fromStdString(decode_user_text(file_bytes(binary)).error);
    const QString refused = errorBox();
    CAPTURE(refused.toStdString());
    CHECK(refused.startsWith("Конфигурация не загружена: '"));
    CHECK(refused.endsWith(nul));
    // Hiding the boxes keeps this refusal out of the later lookups.
    for (QMessageBox* box : w.findChildren<QMessageBox*>())
        box->hide();

    struct Row {
        const char* what;
        QString title;
        QString text;
        const char* button;
        std::function<void()> ask;
    };
    const Row rows[] = {
        {"a folder picked in an open dialog", "Файл не прочитан",
         "Этот файл не прочитан: " + QString::fromStdString(user_file_refusal(folder)), "OK",
         [&] { CHECK(FileDialogs::refuseUnreadable(&w, folder).isEmpty()); }},
        {"a new configuration over unsaved edits", "Несохранённые изменения",
         "В конфигурации есть несохранённые изменения. Сначала сохранить их?", "Cancel",
         [&] {
             // Loading a configuration, then editing the model, leaves unsaved edits for the
             // new-configuration action to find.
             open(QString(KESTRUM_FIXTURES) + "/config/groups.json");
             w.remoteStand()->setModelNumber("edited");
             child<QAction>(w, "actionCreatenew_config")->trigger();
         }},
    };
    for (const Row& row : rows) {
        CAPTURE(std::string(row.what));
        QString title;
        // The dialog is matched by its text; its title is captured to be compared afterwards.
        ModalAnswer box(row.text, row.button, [&title](QWidget* d) { title = d->windowTitle(); });
        row.ask();
        CHECK_ANSWERED(box);
        CHECK(title == row.title);
    }
}

TEST_CASE("what an action did is said in the status bar in Russian") {
    TemporaryWorkingFolder cwd;
    MainWindow w; // Russian from the first start
    QTemporaryDir files;
    {
        FileDialogAnswers answers({QString(KESTRUM_FIXTURES) + "/config/groups.json"});
        child<QAction>(w, "actionRead_config_from_file")->trigger();
    }
    // The counts come from the loaded project, so the message does not depend on the fixture's
    // contents.
    const QString counts = QString("устройств: %1, осей: %2")
                               .arg(w.remoteStand()->project().devices().size())
                               .arg(w.remoteStand()->project().axes().size());
    CHECK(w.statusBar()->currentMessage() == "Открыт groups.json (" + counts + ")");
    {
        FileDialogAnswers answers({files.filePath("saved.json")});
        child<QAction>(w, "actionSave_config_to_file")->trigger();
    }
    // Saving reports the file name and the same counts.
    CHECK(w.statusBar()->currentMessage() ==
          "Конфигурация сохранена в saved.json (" + counts + ")");
}
