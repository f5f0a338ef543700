// The state snapshot dialog: the configuration and every drive's parameters
// saved in one file. Not built yet: it says so.
#pragma once

#include <QDialog>

class MainWindow;
class ScpiClient;

class SnapshotWidget : public QDialog {
    Q_OBJECT
public:
    SnapshotWidget(QWidget* parent, ScpiClient* client, MainWindow* mainWindow);

private:
    ScpiClient* client;
    MainWindow* mainWindow;
};
