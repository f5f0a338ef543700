#include "snapshotwidget.h"

#include <QFile>
#include <QFileDialog>
#include <QPalette>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextCursor>

#include <vyrn/print/print.h>

#include "ui_snapshotwidget.h"
#include "util.h"

SnapshotWidget::SnapshotWidget(QWidget* parent, DeviceSource devices, ConfigSource config)
    : QDialog(parent), ui(std::make_unique<Ui::SnapshotWidget>()), _devices(std::move(devices)),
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
    : SnapshotWidget(
          parent, [client] { return snapshotOfLiveDevices(*client); }, std::move(config)) {
    storeDownloaded = [client](const std::vector<SnapshotDevice>& devices) {
        storeIntoLiveDevices(*client, devices);
    };
}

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

    // The project belongs to the GUI thread: its part is taken here, as are
    // the copies of the devices the worker will fill.
    QJsonObject config;
    ParameterSnapshot snapshot;
    try {
        config = _config();
        snapshot = _devices();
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
    _worker = std::thread([this, post, config, snapshot = std::move(snapshot)]() mutable {
        try {
            const bool complete = snapshot.download(
                [&](double percent) {
                    const int value = int(percent);
                    post([value](SnapshotWidget& d) { d.ui->progressBar->setValue(value); });
                },
                [&](const QString& line) {
                    post([line](SnapshotWidget& d) { d.println_impl(line); });
                },
                _stop);
            if (!complete)
                return; // stopped: the dialog is closing
            const QByteArray document = snapshotDocument(config, snapshot.devicesJson());
            post([devices = snapshot.devices()](SnapshotWidget& d) {
                if (d.storeDownloaded)
                    d.storeDownloaded(devices);
            });
            post([document](SnapshotWidget& d) {
                d.println_impl("Done.");
                d.println_impl("Result:");
                d.println_impl(QString::fromUtf8(document));
            });
            post([](SnapshotWidget& d) { d.setButtonsEnabled(true); });
            post([document](SnapshotWidget& d) { d.offerSave(document); });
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
    println_impl(written ? QStringLiteral("File saved.") : QStringLiteral("Error: cannot write file."));
}

void SnapshotWidget::on_load_snapshot_clicked() {
    vyrn::println("SnapshotWidget::on_load_snapshot_clicked");
    ui->progressBar->setValue(0);
    ui->textEdit->clear();
    setButtonsEnabled(false);
}
