#include "linkstatebanner.h"

#include <QBoxLayout>

#include "link/ScpiClient.h"

LinkStateBanner::LinkStateBanner(ScpiClient* client, QWidget* page) : QLabel(page) {
    setObjectName(QStringLiteral("l_linkState"));
    setText(tr("The motion server link is down: commands are not sent"));
    setStyleSheet(QStringLiteral("QLabel { color: white; background: #b00020; padding: 3px; }"));
    hide();
    if (auto* box = qobject_cast<QBoxLayout*>(page->layout()))
        box->insertWidget(0, this);
    if (!client)
        return;
    connect(client, &ScpiClient::tables_inited, this, [this] {
        _seenTables = true;
        hide();
    });
    // Shown for a link the server dropped, not for one closed on purpose
    // (Disconnect, a new connect): then the window says "Disconnected".
    connect(client, &ScpiClient::connectionChanged, this, [this](bool up) {
        if (up)
            hide();
    });
    connect(client, &ScpiClient::linkLost, this, [this] {
        if (_seenTables)
            show();
    });
}
