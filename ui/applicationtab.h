// The common base of the main window's pages: one way for the window to
// enable a page's configuration editors, to have the page refresh itself
// after a settings or language change, and to tell it that it has just become
// the current tab.
#pragma once

#include <QWidget>

class ApplicationTab : public QWidget {
    Q_OBJECT
public:
    explicit ApplicationTab(QWidget* parent = nullptr);

    // Enables or disables the page's configuration editing widgets.
    virtual void setConfigEditControlsEnabled(bool enabled) = 0;
    // Refreshes the page from the current preferences and language.
    virtual void update_config() = 0;
    // The page has just become the current tab. The default writes the line
    // "tab_selected_event : common handler".
    virtual void tab_selected_event();
};
