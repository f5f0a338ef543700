/*
 * Implements the snapshot dialog. A click on save takes the project configuration on the GUI
 * thread, then asks the server client to download every parameter on its job thread; progress and
 * log lines come back through post. On success the dialog shows the JSON document and offers to
 * save it. A shared stop flag, set by withdraw from done or the destructor, drops late posts and
 * makes the download's callbacks throw Cancelled. _downloading keeps a second download from
 * starting and tells withdraw whether anything needs withdrawing.
 */
#include "snapshotwidget.h"

#include <string>
#include <utility>

#include <QFile>
#include <QFileDialog>
#include <QPalette>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextCursor>

#include <vyrn/print/print.h>

#include "link/ScpiClient.h"
#include "link/snapshot_document.h"
#include "model/util.h"
#include "ui_snapshotwidget.h"

SnapshotWidget::SnapshotWidget(QWidget* parent, ScpiClient* client, ConfigSource config)
    : QDialog(parent), ui(std::make_unique<Ui::SnapshotWidget>()), _client(client),
      _config(std::move(config)) {
    ui->setupUi(this);
    // Kept in a public member so that it can be replaced before a save.
    askSaveFileName = [](QWidget* p, const QString& caption, const QString& filter) {
        return QFileDialog::getSaveFileName(p, caption, QString(), filter);
    };
    connect(ui->save_snapshot, &QPushButton::clicked, this,
            &SnapshotWidget::on_save_snapshot_clicked);
    connect(ui->load_snapshot, &QPushButton::clicked, this,
            &SnapshotWidget::on_load_snapshot_clicked);

    // The log is read-only and white on black; print_impl writes its lines in green.
    ui->textEdit->setReadOnly(true);
    QPalette palette = ui->textEdit->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, Qt::white);
    ui->textEdit->setPalette(palette);
}

SnapshotWidget::~SnapshotWidget() {
    withdraw();
}

void SnapshotWidget::done(int result) {
    withdraw();
    QDialog::done(result);
}

void SnapshotWidget::withdraw() {
    // With nothing on its way, a second call (the destructor after done) does nothing.
    if (!_downloading)
        return;
    _downloading = false;
    // The flag is set before cancel, so job callbacks and updates already queued see the stop and
    // drop out.
    _stop->store(true);
    _request.cancel();
    // A dialog shown again is ready for the next snapshot.
    setButtonsEnabled(true);
}

void SnapshotWidget::print_impl(QString text) {
    QTextCursor cursor = ui->textEdit->textCursor();
    // Appends at the end wherever the user has clicked or selected in the log.
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat green;
    green.setForeground(Qt::green);
    cursor.insertText(text, green);
    ui->textEdit->setTextCursor(cursor);
}

void SnapshotWidget::println_impl(QString text) {
    print_impl(text + "\n");
}

void SnapshotWidget::setButtonsEnabled(bool enabled) {
    ui->save_snapshot->setEnabled(enabled);
    ui->load_snapshot->setEnabled(enabled);
}

void SnapshotWidget::on_save_snapshot_clicked() {
    if (_downloading)
        return;
    ui->progressBar->setValue(0);
    ui->textEdit->clear();

    // The project belongs to the GUI thread: its part is taken here, and the
    // job gets a copy of its own (Qt's containers copy on write).
    QJsonObject config;
    // A source that throws leaves the buttons on and _downloading false, because nothing was
    // started.
    try {
        config = _config();
    } catch (const std::exception& e) {
        println_impl(QString::fromStdString(e.what()));
        return;
    }

    setButtonsEnabled(false);
    _downloading = true;
    // Each download gets a fresh flag, so a withdrawn download's late posts keep reading their own
    // true flag and never the new one's false.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    _stop = stop;

    QPointer<SnapshotWidget> self(this);
    // Runs f on the GUI thread while this download is still the dialog's.
    auto post = [self, stop](std::function<void(SnapshotWidget&)> f) {
        dispatchToMainThread([self, stop, f = std::move(f)] {
            // The QPointer goes null once the dialog is destroyed; the stop check covers a dialog
            // that still exists but was closed.
            if (self && !stop->load())
                f(*self);
        });
    };
    ScpiClient* client = _client;
    _request = client->ask<QByteArray>(
        this,
        [client, config, stop, post](const request::Ticket& ticket) {
            // The download calls these between its queries: the place to
            // stop once the dialog has withdrawn it.
            client->download_all_parameters(
                [&](double percent) {
                    if (stop->load())
                        throw request::Cancelled("the snapshot was withdrawn");
                    // Truncated toward zero: 42.9 percent shows as 42.
                    const int value = int(percent);
                    post([value](SnapshotWidget& d) { d.ui->progressBar->setValue(value); });
                },
                [&](std::string line) {
                    if (stop->load())
                        throw request::Cancelled("the snapshot was withdrawn");
                    const QString text = QString::fromStdString(line);
                    post([text](SnapshotWidget& d) { d.println_impl(text); });
                },
                ticket);
            // Built from the values that the download has just stored in the client's devices.
            return snapshotDocument(config, client->deviceParametersToQJson());
        },
        [this](const request::Outcome<QByteArray>& outcome) {
            // withdraw has already reset the flag and the buttons.
            if (outcome.is_withdrawn())
                return; // closed meanwhile: nothing more to show
            _downloading = false;
            setButtonsEnabled(true);
            // After a failure the buttons stay enabled for another try, and no save is offered.
            if (!outcome.ok()) {
                vyrn::println("Snapshot failed:", outcome.text());
                println_impl("Error: " + QString::fromStdString(outcome.text()));
                return;
            }
            const QByteArray& document = outcome.get();
            println_impl("Done.");
            println_impl("Result:");
            println_impl(QString::fromUtf8(document));
            offerSave(document);
        });
}

void SnapshotWidget::offerSave(const QByteArray& document) {
    const QString path = askSaveFileName(this, tr("Save snapshot"), tr("Snapshot (*.json)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        println_impl("Error: cannot open file.");
        return;
    }
    // A short write (a full disk) must not be reported as a saved snapshot.
    const bool written = file.write(document) == document.size() && file.flush();
    file.close();
    println_impl(written ? QStringLiteral("File saved.")
                         : QStringLiteral("Error: cannot write file."));
}

void SnapshotWidget::on_load_snapshot_clicked() {
    vyrn::println("SnapshotWidget::on_load_snapshot_clicked");
    ui->progressBar->setValue(0);
    ui->textEdit->clear();
    setButtonsEnabled(false);
}
