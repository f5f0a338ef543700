// A line across the top of a control page that says the motion server link
// is down. It follows the client on its own: shown when the server drops
// the link after the client has reported its tables (not when the link is
// closed on purpose: Disconnect, a new connect), hidden again with the next
// tables (or when the link comes up). The page's buttons stay as they are; a
// command given meanwhile is reported by the window as not sent.
#pragma once

#include <QLabel>

class ScpiClient;

class LinkStateBanner : public QLabel {
    Q_OBJECT
public:
    // Puts itself above everything else in page's layout (a box layout).
    LinkStateBanner(ScpiClient* client, QWidget* page);

    // Shown while the link is down.
    bool linkDown() const { return !isHidden(); }

private:
    bool _seenTables = false;
};
