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
#include <string>
#include <thread>

#include <QDialog>
#include <QJsonObject>
#include <QString>

class ScpiClient;
namespace Ui {
class SnapshotWidget;
}

class SnapshotWidget : public QDialog {
    Q_OBJECT
public:
    using Progress = std::function<void(double percent)>;
    using Log = std::function<void(std::string line)>;
    // What a snapshot reads from the motion server, used on the worker
    // thread: download runs the whole parameter download (a failed query
    // throws std::exception), devicesJson gives the "devpar" object after it.
    struct Source {
        std::function<void(const Progress&, const Log&)> download;
        std::function<QJsonObject()> devicesJson;
    };
    // Called on the GUI thread at every "Создать снимок", before the worker
    // starts: the project's configuration object. What it throws (a project
    // that cannot be written) is shown in the log and nothing starts.
    using ConfigSource = std::function<QJsonObject()>;
    // Asks for the file to save to; an empty name means cancelled.
    using SaveFileAsker =
        std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;

    // Reads the server client's live devices through its download, which
    // stores the values in them. The client must outlive the dialog (whose
    // destructor ends the download).
    SnapshotWidget(QWidget* parent, ScpiClient* client, ConfigSource config);
    SnapshotWidget(QWidget* parent, Source source, ConfigSource config);
    // Stops a running download after its current query and waits for it.
    ~SnapshotWidget() override;

    void print_impl(QString text);
    void println_impl(QString text);

    void on_save_snapshot_clicked();
    void on_load_snapshot_clicked();

    // The save-file question; the standard file dialog unless replaced.
    SaveFileAsker askSaveFileName;

private:
    void stopWorker();
    void setButtonsEnabled(bool enabled);
    void offerSave(const QByteArray& document);

    std::unique_ptr<Ui::SnapshotWidget> ui;
    Source _source;
    ConfigSource _config;
    std::thread _worker;
    std::atomic<bool> _stop{false};
};
