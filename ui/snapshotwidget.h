// The "Снимок состояния" dialog: reads every servo parameter of every drive
// with a parameter table from the motion server, joins them with the project
// configuration into one JSON document, shows it and saves it where the
// engineer says.
//
// The download runs on a worker thread that the dialog owns: a second one is
// not started while it runs (the buttons are off), closing the dialog stops
// it between two queries and waits for it, and what it posts back to the GUI
// thread is dropped once the dialog is gone. A download that fails (a query
// that times out, a lost link) ends with an error line and offers no save, so
// a partial snapshot is never saved as a complete one.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <QDialog>
#include <QJsonObject>
#include <QString>

#include "ParameterSnapshot.h"

namespace Ui {
class SnapshotWidget;
}

class SnapshotWidget : public QDialog {
public:
    // Both are called on the GUI thread at every "Создать снимок", before the
    // worker starts. devices: copies of the live devices with the query that
    // reads them (no devices when not connected). config: the project's
    // configuration object; what it throws (a project that cannot be
    // written) is shown in the log and nothing starts.
    using DeviceSource = std::function<ParameterSnapshot()>;
    using ConfigSource = std::function<QJsonObject()>;
    // Asks for the file to save to; an empty name means cancelled.
    using SaveFileAsker =
        std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;

    SnapshotWidget(QWidget* parent, DeviceSource devices, ConfigSource config);
    // Reads the server client's live devices through its query link and
    // stores a completed download back into them. The client must outlive
    // the dialog (whose destructor ends the download).
    SnapshotWidget(QWidget* parent, ScpiClient* client, ConfigSource config);
    // Stops a running download and waits for it.
    ~SnapshotWidget() override;

    void print_impl(QString text);
    void println_impl(QString text);

    void on_save_snapshot_clicked();
    void on_load_snapshot_clicked();

    // The save-file question; the standard file dialog unless replaced.
    SaveFileAsker askSaveFileName;
    // Given, on the GUI thread, the devices of a download that completed,
    // so that the live devices can take the values just read; unset: none.
    std::function<void(const std::vector<SnapshotDevice>&)> storeDownloaded;

private:
    void stopWorker();
    void setButtonsEnabled(bool enabled);
    void offerSave(const QByteArray& document);

    std::unique_ptr<Ui::SnapshotWidget> ui;
    DeviceSource _devices;
    ConfigSource _config;
    std::thread _worker;
    std::atomic<bool> _stop{false};
};
