// The interface language. The catalogues are not part of the program yet:
// the window keeps its source texts and these slots do nothing.
#include "mainwindow.h"

void MainWindow::init_translators() {}

void MainWindow::updateLanguage(const QByteArray&) {}

void MainWindow::updateLanguageFromSettings() {}

void MainWindow::on_SwitchLangToEng() {}

void MainWindow::on_SwitchLangToRus() {}
