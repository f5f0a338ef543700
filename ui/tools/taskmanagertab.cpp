/*
 * Implements the task manager page: a table of the daemon's tasks with state, process id, uptime
 * and error count, a Stop and a Start button per row, a log view and tabs for each task's linked
 * files. Page buttons are forwarded as signals to the RemoteStand. Per-task work goes over a
 * separate line client, and ask runs each call on the page's job queue, counts it as busy and
 * hands the outcome back to the page. updateAppsList must run before updateAppsInfo, which creates
 * the row buttons once per connection. The stand's connect and disconnect open and close the line.
 */
#include "taskmanagertab.h"

#include <optional>
#include <utility>

#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QPalette>
#include <QPushButton>
#include <QTableWidgetItem>
#include <QTextEdit>

#include <vyrn/print/print.h>
#include <vyrn/vtree/json.h>

#include "link/RemoteStand.h"
#include "model/util.h"
#include "ui_taskmanagertab.h"

namespace {

// Column indices of tw_tasks; ColumnCount is the number of item cells made per row, including the
// two button columns.
constexpr int ColName = 0, ColStatus = 1, ColPid = 2, ColUptime = 3, ColAttempts = 4, ColStop = 5,
              ColStart = 6, ColumnCount = 7;

// Copies element by element into a std::string, for any range with begin and end.
template <typename S> std::string plain(const S& s) {
    return std::string(s.begin(), s.end());
}

// A row's state: shown in the current language, and kept in the cell, so
// that a language switch can say it again.
void set_state(QTableWidgetItem* cell, bool running) {
    // retranslate reads the UserRole flag back; the text alone could not be mapped back once the
    // language has changed.
    cell->setData(Qt::UserRole, running);
    cell->setText(running ? TaskManagerTab::tr("Running") : TaskManagerTab::tr("Stopped"));
}

} // namespace

TaskManagerTab::TaskManagerTab(QWidget* owner, RemoteStand* remoteStand, uint16_t linePort,
                               uint16_t lineFallbackPort,
                               std::chrono::milliseconds lineReplyTimeout)
    : ApplicationTab(nullptr), mainwindow(owner), stand(remoteStand),
      ui(std::make_unique<Ui::TaskManagerTab>()),
      _line(linePort, lineFallbackPort, lineReplyTimeout) {
    ui->setupUi(this);
    // Every column keeps to the width of its widest value as the values
    // change (a longer process id, a longer uptime); the task names take
    // the room that is left.
    QHeaderView* header = ui->tw_tasks->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Set after the blanket mode so that only the name column stretches.
    header->setSectionResizeMode(ColName, QHeaderView::Stretch);
    ui->tw_tasks->resizeColumnsToContents();
    ui->linked_tabs->hide();

    // Page-wide actions go to the stand by signal; the per-task line is used only through ask.
    connect(this, &TaskManagerTab::startApps, stand, &RemoteStand::startApps);
    connect(this, &TaskManagerTab::stopApps, stand, &RemoteStand::stopApps);
    connect(this, &TaskManagerTab::restartApps, stand, &RemoteStand::restartApps);
    connect(this, &TaskManagerTab::getAppsList, stand, &RemoteStand::readAppsList);
    connect(this, &TaskManagerTab::getAppLogs, stand, &RemoteStand::readAppsLogs);

    connect(ui->tw_tasks, &QTableWidget::currentCellChanged, this, &TaskManagerTab::onTaskSelected);
    connect(ui->pb_start, &QPushButton::clicked, this, &TaskManagerTab::handle_pb_start_clicked);
    connect(ui->pb_stop, &QPushButton::clicked, this, &TaskManagerTab::handle_pb_stop_clicked);
    connect(ui->pb_restart, &QPushButton::clicked, this,
            &TaskManagerTab::handle_pb_restart_clicked);
    connect(ui->pb_logs, &QPushButton::clicked, this, &TaskManagerTab::handle_pb_logs_clicked);
    connect(stand, &TcpCustomClient::connected, this, &TaskManagerTab::stand_connected_slot);
    connect(stand, &TcpCustomClient::disconnected, this, &TaskManagerTab::stand_disconnected_slot);

    setConfigEditControlsEnabled(false);

    QPalette palette = ui->logedit->palette();
    palette.setColor(QPalette::Base, QColor(255, 255, 255));
    palette.setColor(QPalette::Text, QColor(0, 0, 0));
    ui->logedit->setPalette(palette);
}

TaskManagerTab::~TaskManagerTab() {
    // A request waiting for the daemon ends now, and no other starts.
    _line.interrupt();
    _jobs.stop();
}

template <typename T>
void TaskManagerTab::ask(QObject* context, std::function<T(TaskManagerClient&)> work,
                         std::function<void(const request::Outcome<T>&)> done) {
    // Counted before asking, so a request is busy from the moment it is queued; the completion
    // brings the count down.
    ++_lineBusy;
    // Bound to the page, so that its count always comes down; the asker's
    // own done runs only while its context lives.
    const QPointer<QObject> target(context);
    // Kept separately: a null context means done always runs, while a QPointer that was set and is
    // now null means the asker is gone.
    const bool hasTarget = context != nullptr;
    request::ask<T>(
        _jobs, _line.generation(), this,
        [this, work = std::move(work)](const request::Ticket& ticket) {
            // Each job binds the shared line to its own ticket before its work uses it.
            _line.bind(ticket);
            return work(_line);
        },
        [this, target, hasTarget, done = std::move(done)](const request::Outcome<T>& outcome) {
            // Guarded so that the counter never goes below zero.
            if (_lineBusy > 0)
                --_lineBusy;
            if (done && (!hasTarget || target))
                done(outcome);
        });
}

void TaskManagerTab::setLinePorts(uint16_t primaryPort, uint16_t fallbackPort) {
    // Settings for the next open, not a question: whatever the session.
    _jobs.post([this, primaryPort, fallbackPort] { _line.setPorts(primaryPort, fallbackPort); });
}

void TaskManagerTab::ask_line(QObject* context, std::function<std::string(TaskManagerClient&)> work,
                              std::function<void(const request::Outcome<std::string>&)> done) {
    ask<std::string>(context, std::move(work), std::move(done));
}

void TaskManagerTab::setConfigEditControlsEnabled(bool enabled) {
    ui->pb_logs->setEnabled(enabled);
    ui->pb_start->setEnabled(enabled);
    ui->pb_stop->setEnabled(enabled);
    ui->pb_restart->setEnabled(enabled);
}

void TaskManagerTab::update_config() {
    retranslate();
}

void TaskManagerTab::retranslate() {
    ui->retranslateUi(this);
    QTableWidget* table = ui->tw_tasks;
    for (int row = 0; row < table->rowCount(); ++row) {
        // A state cell with an empty text is skipped, because it holds no flag to say again.
        if (QTableWidgetItem* state = table->item(row, ColStatus))
            if (!state->text().isEmpty())
                set_state(state, state->data(Qt::UserRole).toBool());
        // Button cells exist only after the first updateAppsInfo; until then qobject_cast yields
        // null.
        if (auto* stop = qobject_cast<QPushButton*>(table->cellWidget(row, ColStop)))
            stop->setText(tr("Stop"));
        if (auto* start = qobject_cast<QPushButton*>(table->cellWidget(row, ColStart)))
            start->setText(tr("Start"));
    }
}

void TaskManagerTab::updateAppsList(QVector<QString> names) {
    vyrn::println("updateAppsList");
    QTableWidget* table = ui->tw_tasks;
    // Shrinking drops the surplus rows with their items and buttons; growing adds empty rows,
    // which are filled below.
    if (table->rowCount() != names.size())
        table->setRowCount(names.size());
    for (int row = 0; row < names.size(); ++row) {
        // A row without a name item is new, so it gets read-only items in every column, including
        // the two button columns.
        if (!table->item(row, ColName)) {
            for (int col = 0; col < ColumnCount; ++col) {
                auto* item = new QTableWidgetItem();
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                table->setItem(row, col, item);
            }
        }
        table->item(row, ColName)->setText(names[row]);
        // After a fresh list every task shows as stopped, with no id, uptime or attempts, until
        // the next info report.
        set_state(table->item(row, ColStatus), false);
        table->item(row, ColPid)->setText(QString());
        table->item(row, ColUptime)->setText(QString());
        table->item(row, ColAttempts)->setText(QString());
    }
    // This lets updateAppsInfo run, since its rows assume that the names are in place.
    apps_list_updated = true;
}

void TaskManagerTab::updateAppsInfo(const QVector<AppInfo>& infos) {
    if (!apps_list_updated)
        return;
    QTableWidget* table = ui->tw_tasks;
    // The daemon's list and its state report should match row for row; an
    // entry past the table has nowhere to go.
    const int rows = std::min(infos.size(), table->rowCount());
    // Buttons are made once per connection; stand_disconnected_slot clears apps_inited, so the
    // first report after a reconnect makes them again.
    if (!apps_inited) {
        logs.resize(size_t(infos.size()));
        for (int i = 0; i < rows; ++i) {
            auto* stop = new QPushButton(tr("Stop"), this);
            auto* start = new QPushButton(tr("Start"), this);
            stop->setFixedWidth(100);
            start->setFixedWidth(100);
            // Each button captures its row index and passes it on as the task number.
            connect(stop, &QPushButton::clicked, this, [this, i] { stop_button_handle(i); });
            connect(start, &QPushButton::clicked, this, [this, i] { start_button_handle(i); });
            table->setCellWidget(i, ColStop, stop);
            table->setCellWidget(i, ColStart, start);
            update_linked_files_for_task(0);
        }
        apps_inited = true;
    }
    for (int i = 0; i < rows; ++i) {
        const AppInfo& info = infos[i];
        // Id and uptime are blank for an inactive task; the attempt count is always shown.
        const bool active = info.isActive();
        set_state(table->item(i, ColStatus), active);
        table->item(i, ColPid)->setText(active ? QString::number(info.pid()) : QString());
        table->item(i, ColUptime)->setText(active ? info.uptimeStr() : QString());
        table->item(i, ColAttempts)->setText(QString::number(info.errorsCount()));
    }
    // Sized once to the first values; after that the ResizeToContents mode keeps the columns
    // fitted.
    if (!appsColumnsAutoResized) {
        table->resizeColumnsToContents();
        appsColumnsAutoResized = true;
    }
}

void TaskManagerTab::onTaskSelected(int currentRow, int, int, int) {
    // Logs and linked files need the line up with API version 100 or more; otherwise a selection
    // leaves the view as it was.
    if (!_lineUp || _lineApi < 100)
        return;
    logedit_clear();
    // A cleared selection (-1), or a row past logs, leaves the log empty.
    if (currentRow < 0 || size_t(currentRow) >= logs.size())
        return;
    ui->logedit->append(QString::fromStdString(logs[size_t(currentRow)]));
    update_linked_files_for_task(currentRow);
}

void TaskManagerTab::update_linked_files_for_task(int task) {
    vyrn::println("update_linked_files_for_task");
    // Whether the line is up is known where it is used, behind an open
    // still on its way.
    using Files = std::optional<std::string>;
    ask<Files>(
        this,
        [task](TaskManagerClient& line) -> Files {
            // An unconnected line gives nullopt, an ok outcome that is neither shown nor logged.
            if (!line.isConnected())
                return std::nullopt;
            return line.get_linked_files_for(task);
        },
        [this](const request::Outcome<Files>& outcome) {
            // Only an error is logged; any other outcome that is not ok passes silently.
            if (outcome.ok() && outcome.get()) {
                show_linked_files(*outcome.get());
            } else if (outcome.is_error()) {
                // A failed fetch keeps the previous list and pages.
                vyrn::println("linked_files parse error:", outcome.text());
                vyrn::println("TEXT:", std::string());
            }
        });
}

void TaskManagerTab::show_linked_files(const std::string& text) {
    try {
        // Cleared before parsing, so a text that fails to parse or is not a list leaves no files
        // and only the first tab.
        _linked_files.clear();
        remove_editor_tabs();
        vyrn::vtree parsed = vyrn::json::parse(text);
        // Anything but a list names no files.
        if (!parsed.is_list())
            return;
        // Whatever vtree throws for an entry lands in the catch, and the entries added before it
        // stay.
        for (vyrn::vtree& file : parsed.as_list()) {
            std::string name = plain(file["name"].as_string());
            _linked_files.emplace_back(file["editable"].as_bool(), name,
                                       plain(file["path"].as_string()));
            // Each tab starts empty; no file contents are fetched here.
            add_editor_tab(name, std::string());
        }
    } catch (const std::exception& e) {
        vyrn::println("linked_files parse error:", e.what());
        vyrn::println("TEXT:", text);
    }
}

void TaskManagerTab::remove_editor_tabs() {
    // Removes tabs from the end down to the first one, which stays; removeTab does not delete the
    // page, so it is deleted here.
    while (ui->linked_tabs->count() > 1) {
        QWidget* page = ui->linked_tabs->widget(ui->linked_tabs->count() - 1);
        ui->linked_tabs->removeTab(ui->linked_tabs->count() - 1);
        delete page;
    }
}

void TaskManagerTab::add_editor_tab(const std::string& name, std::string text) {
    vyrn::println("add_editor_tab: ", name);
    auto* editor = new QTextEdit();
    ui->linked_tabs->addTab(editor, QString::fromStdString(name));
    editor->append(QString::fromStdString(text));
}

void TaskManagerTab::logedit_clear() {
    std::lock_guard<std::mutex> lock(logedit_mutex);
    ui->logedit->clear();
}

void TaskManagerTab::handle_pb_start_clicked() {
    emit startApps();
}

void TaskManagerTab::handle_pb_stop_clicked() {
    emit stopApps();
}

void TaskManagerTab::handle_pb_restart_clicked() {
    emit restartCycleRequested();
    emit restartApps();
}

void TaskManagerTab::handle_pb_logs_clicked() {
    // Asks the owner to disable the remote controls while the logs are read.
    emit remoteControlsEnabledRequested(false);
    emit getAppLogs();
}

void TaskManagerTab::on_actionReadStartupScript() {
    actionReadAppsListTriggered = true;
    emit getAppsList();
}

void TaskManagerTab::stand_connected_slot() {
    setConfigEditControlsEnabled(true);
    // A new session of the line: what was asked before is not wanted.
    _line.interrupt();
    const std::string ip = stand->ip().toStdString();
    using Opened = std::pair<bool, int>;
    ask<Opened>(
        this,
        [ip](TaskManagerClient& line) {
            // The open runs on the job thread; only its result goes back to the page.
            const bool up = line.open(ip);
            return Opened(up, line.apiVersion());
        },
        [this](const request::Outcome<Opened>& outcome) {
            // A failed open leaves _lineUp and _lineApi as they were.
            if (!outcome.ok())
                return;
            _lineUp = outcome.get().first;
            _lineApi = outcome.get().second;
        });
}

void TaskManagerTab::stand_disconnected_slot() {
    setConfigEditControlsEnabled(false);
    // What was asked of the line before is not wanted any more: a request
    // waiting for its reply fails now, and dials nothing more.
    _line.interrupt();
    // Cleared at once, so task selections stop reading logs before the close has run.
    _lineUp = false;
    // The close is queued like any other request, behind whatever is still waiting.
    ask<request::Done>(
        this,
        [](TaskManagerClient& line) {
            line.close();
            return request::Done{};
        },
        nullptr);
    apps_inited = false;
}

void TaskManagerTab::start_button_handle(int task) {
    // No done is given, so the outcome, failure included, is never reported.
    ask<request::Done>(
        this,
        [task](TaskManagerClient& line) {
            line.start_task(task);
            return request::Done{};
        },
        nullptr);
}

void TaskManagerTab::stop_button_handle(int task) {
    ask<request::Done>(
        this,
        [task](TaskManagerClient& line) {
            line.stop_task(task);
            return request::Done{};
        },
        nullptr);
}
