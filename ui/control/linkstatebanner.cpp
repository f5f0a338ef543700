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
    connect(client, &ScpiClient::connectionChanged, this, &LinkStateBanner::linkChanged);
    connect(client, &ScpiClient::scpi_client_disconnected_signal, this,
            [this] { linkChanged(false); });
}

void LinkStateBanner::linkChanged(bool up) {
    if (up)
        hide();
    else if (_seenTables)
        show();
}
