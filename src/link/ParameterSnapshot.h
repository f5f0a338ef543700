// The device half of a system snapshot: every servo parameter of every drive
// that has a parameter table, read from the motion server one query at a
// time, and the values the other devices hold, as one JSON object; and the
// snapshot document that joins it with the project configuration.
//
// A snapshot works on its own copies of the devices, made on the GUI thread
// before the download starts: the download runs on a worker thread, and the
// live devices may be dropped or edited meanwhile (a disconnect, the
// servo-parameter page) without anything changing under it.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include "status.h"

struct SnapshotDevice {
    int index = 0;                  // the device's number on the server
    QString name;
    DeviceType type = DeviceType::Unknown;
    QMap<QString, QString> params;  // parameter name -> value text, as held
};

class ParameterSnapshot {
public:
    // One blocking query: the line goes out, the reply line comes back
    // trimmed. A failure (time-out, lost link) throws std::exception; the
    // query is bounded and serialised by whoever provides it.
    using Query = std::function<std::string(const std::string& line)>;
    using Progress = std::function<void(double percent)>;
    using Log = std::function<void(const QString& line)>;

    ParameterSnapshot() = default;
    ParameterSnapshot(std::vector<SnapshotDevice> devices, Query query);

    // Only drives of type A carry a parameter table.
    static bool hasParameterTable(DeviceType type) { return type == DeviceType::ServoTypeA; }

    // For every device in order (k from 1 of n): a drive with a table logs
    // "Download parameters from device <name> <k>/<n>", then queries
    // DEV<index>:PARAM? "<code>" for each row of its catalogue, stores the
    // trimmed reply under the code and reports rows done / rows x 100 after
    // each; any other device logs "Skip device without parameters <name>
    // <k>/<n>". Returns false, leaving the rest undone, once stop is set
    // (looked at before every query); a failed query propagates.
    bool download(const Progress& progress, const Log& log, const std::atomic<bool>& stop);

    // {"devices": [{"name", "type" (configuration word), "params": {"name",
    // "parameters": {code: value, ...}}}, ...]} in device order.
    QJsonObject devicesJson() const;

    const std::vector<SnapshotDevice>& devices() const { return _devices; }

private:
    std::vector<SnapshotDevice> _devices;
    Query _query;
};

class ScpiClient;

// Copies of the server client's live devices, with the client's bounded query
// link to read them. GUI thread (it owns the live tables). A device's held
// values are those of its catalogue's parameters (the only ones the
// servo-parameter page keeps). The client must outlive the download.
ParameterSnapshot snapshotOfLiveDevices(ScpiClient& client);
// Stores the values of a completed download into the live devices they were
// read from. GUI thread. A device whose index now holds another name or type
// (the tables were rebuilt meanwhile) is left alone.
void storeIntoLiveDevices(ScpiClient& client, const std::vector<SnapshotDevice>& devices);

// The snapshot document {"config": config, "devpar": devpar} as Qt's indented
// JSON text: four spaces a level, keys in ascending order.
QByteArray snapshotDocument(const QJsonObject& config, const QJsonObject& devpar);
