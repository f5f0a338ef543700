// Base of the pages of the main window's tab widget: the one way the window
// talks to every page, whatever the page is.
#pragma once

#include <QWidget>

class ApplicationTab : public QWidget {
    Q_OBJECT
public:
    explicit ApplicationTab(QWidget* parent) : QWidget(parent) {}

    // Enables or disables the page's configuration editors; the window calls
    // it with true once a configuration has been parsed or replaced.
    virtual void setConfigEditControlsEnabled(bool enabled) = 0;
    // Refreshes the page from the preferences and the current language.
    virtual void update_config() = 0;
    // The page has just become the current tab.
    virtual void tab_selected_event();

protected:
    // Says the page's texts again in the current language; run on Qt's
    // notice of a language switch, so that a page follows it at once.
    virtual void retranslate() {}
    void changeEvent(QEvent* event) override;
};
