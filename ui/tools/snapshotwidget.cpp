#include "snapshotwidget.h"

#include <QFile>
#include <QFileDialog>
#include <QPalette>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextCursor>

#include <vyrn/print/print.h>

#include "link/ScpiClient.h"
#include "link/snapshot_document.h"
#include "ui_snapshotwidget.h"
#include "model/util.h"

namespace {

// Thrown through the download to end it between two queries.
struct Stopped {};

} // namespace

SnapshotWidget::SnapshotWidget(QWidget* parent, Source source, ConfigSource config)
    : QDialog(parent), ui(std::make_unique<Ui::SnapshotWidget>()), _source(std::move(source)),
      _config(std::move(config)) {
    ui->setupUi(this);
    askSaveFileName = [](QWidget* p, const QString& caption, const QString& filter) {
        return QFileDialog::getSaveFileName(p, caption, QString(), filter);
    };
    connect(ui->save_snapshot, &QPushButton::clicked, this,
            &SnapshotWidget::on_save_snapshot_clicked);
    connect(ui->load_snapshot, &QPushButton::clicked, this,
            &SnapshotWidget::on_load_snapshot_clicked);

    ui->textEdit->setReadOnly(true);
    QPalette palette = ui->textEdit->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, Qt::white);
    ui->textEdit->setPalette(palette);
}

SnapshotWidget::SnapshotWidget(QWidget* parent, ScpiClient* client, ConfigSource config)
    : SnapshotWidget(parent,
                     Source{[client](const Progress& progress, const Log& log) {
                                client->download_all_parameters(progress, log);
                            },
                            [client] { return client->deviceParametersToQJson(); }},
                     std::move(config)) {}

SnapshotWidget::~SnapshotWidget() {
    stopWorker();
}

void SnapshotWidget::stopWorker() {
    _stop = true;
    if (_worker.joinable())
        _worker.join();
}

void SnapshotWidget::print_impl(QString text) {
    QTextCursor cursor = ui->textEdit->textCursor();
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
    ui->progressBar->setValue(0);
    ui->textEdit->clear();

    // The project belongs to the GUI thread: its part is taken here.
    QJsonObject config;
    try {
        config = _config();
    } catch (const std::exception& e) {
        println_impl(QString::fromStdString(e.what()));
        return;
    }

    setButtonsEnabled(false);
    stopWorker(); // one that has finished its work: join it before the next
    _stop = false;

    QPointer<SnapshotWidget> self(this);
    // Runs f on the GUI thread if the dialog is still there by then.
    auto post = [self](std::function<void(SnapshotWidget&)> f) {
        dispatchToMainThread([self, f] {
            if (self)
                f(*self);
        });
    };
    _worker = std::thread([this, post, config, source = _source] {
        try {
            // The download calls these between its queries: the place to
            // stop when the dialog goes away.
            source.download(
                [&](double percent) {
                    if (_stop)
                        throw Stopped();
                    const int value = int(percent);
                    post([value](SnapshotWidget& d) { d.ui->progressBar->setValue(value); });
                },
                [&](std::string line) {
                    if (_stop)
                        throw Stopped();
                    const QString text = QString::fromStdString(line);
                    post([text](SnapshotWidget& d) { d.println_impl(text); });
                });
            const QByteArray document = snapshotDocument(config, source.devicesJson());
            post([document](SnapshotWidget& d) {
                d.println_impl("Done.");
                d.println_impl("Result:");
                d.println_impl(QString::fromUtf8(document));
            });
            post([](SnapshotWidget& d) { d.setButtonsEnabled(true); });
            post([document](SnapshotWidget& d) { d.offerSave(document); });
        } catch (const Stopped&) {
            // The dialog is closing: nothing more to show.
        } catch (const std::exception& e) {
            const QString why = QString::fromStdString(e.what());
            vyrn::println("Snapshot failed:", e.what());
            post([why](SnapshotWidget& d) {
                d.println_impl("Error: " + why);
                d.setButtonsEnabled(true);
            });
        }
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
