/*
 * Gives the main window its title and a starting size of 1024 by 768.
 */
#include "mainwindow.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Kestrum"));
    resize(1024, 768);
}

MainWindow::~MainWindow() = default;
