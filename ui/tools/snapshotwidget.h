// The "Снимок состояния" dialog: reads every servo parameter of every drive
// with a parameter table from the motion server, joins them with the project
// configuration into one JSON document, shows it and saves it where the
// engineer says.
//
// The download is one request of the server client (request.h): its work
// runs on the client's job thread under the link's session, its progress and
// log lines and its one completion come back to the GUI thread, and none of
// them reaches a dialog that is gone or closed. A second one is not asked
// while one is on its way (the buttons are off). Closing the dialog withdraws
// it and waits for nothing: the download stops on the job thread after the
// query in progress, whenever that one ends. A download that fails (a query
// that times out, a lost link, a session that ended) ends with an error line
// and offers no save, so a partial snapshot is never saved as a complete one.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QDialog>
#include <QJsonObject>
#include <QString>

#include "link/request.h"

class ScpiClient;
namespace Ui {
class SnapshotWidget;
}

class SnapshotWidget : public QDialog {
    Q_OBJECT
public:
    // Called on the GUI thread at every "Создать снимок", before anything is
    // asked: the project's configuration object. What it throws (a project
    // that cannot be written) is shown in the log and nothing is asked.
    using ConfigSource = std::function<QJsonObject()>;
    // Asks for the file to save to; an empty name means cancelled.
    using SaveFileAsker =
        std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;

    // Reads the server client's live devices through its download, which
    // stores the values in them. The client must outlive the dialog.
    SnapshotWidget(QWidget* parent, ScpiClient* client, ConfigSource config);
    // Withdraws a download on its way, without waiting for it.
    ~SnapshotWidget() override;

    void print_impl(QString text);
    void println_impl(QString text);

    void on_save_snapshot_clicked();
    void on_load_snapshot_clicked();
    // A snapshot is on its way.
    bool downloading() const { return _downloading; }

    // The save-file question; the standard file dialog unless replaced.
    SaveFileAsker askSaveFileName;

    // Closing (accept, reject, the window's close) withdraws a download on
    // its way first.
    void done(int result) override;

private:
    void withdraw();
    void setButtonsEnabled(bool enabled);
    void offerSave(const QByteArray& document);

    std::unique_ptr<Ui::SnapshotWidget> ui;
    ScpiClient* _client;
    ConfigSource _config;
    // The download on its way, and its stop: set when it is withdrawn, read
    // by its work between two queries.
    request::Handle _request;
    std::shared_ptr<std::atomic<bool>> _stop;
    bool _downloading = false;
};
