/*
 * Broadcasts a getsettings request, keeps the JSON fields of each answer as a Record in records
 * keyed by MAC, and rebuilds the list widget from those keys after every change. Clicking an item
 * chooses static or DHCP mode from its record; that enables the buttons and fills the three
 * address fields, which can be edited only in static mode. Set settings and Restart take the MAC
 * from the current item's record and the other values from the combo box and fields, and broadcast
 * them as indented JSON. The address fields are normalised by formatOctets while they are edited.
 */
#include "ipchanger.h"

#include "ui_ipchanger.h"

#include <QFontMetricsF>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPalette>

namespace {

// A group of digits as a number, limited to 255; digits beyond any integer's
// range still mean "too large".
int octetValue(const QString& group) {
    // Surrounding spaces are ignored, so " 7 " gives 7; an empty group gives 0.
    const QString t = group.trimmed();
    if (t.isEmpty())
        return 0;
    int value = 0;
    for (const QChar c : t) {
        // Any non-digit makes the whole group 0: "12a" gives 0, not 12.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        // Because of the clamp below, the value is at most 256*10+9 = 2569 before the next clamp,
        // so the int never overflows. For example, "300" goes 3, 30, 300 → 256, and the function
        // returns 255.
        value = value * 10 + (c.unicode() - '0');
        if (value > 255)
            value = 256; // stays above the limit however many digits follow
    }
    return value > 255 ? 255 : value;
}

QString stringMember(const QJsonObject& o, const char* key, const QString& fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : fallback;
}

} // namespace

QString formatOctets(const QString& text) {
    QStringList parts = text.split(QLatin1Char('.'));
    // Example: "10.300.x.5.9" becomes "10.255.0.5.9". The fifth group is left as typed, and text
    // with no dot is a single group, so an empty field becomes "0".
    for (int i = 0; i < parts.size() && i < 4; ++i)
        parts[i] = QString::number(octetValue(parts[i]));
    return parts.join(QLatin1Char('.'));
}

IPChanger::IPChanger() : QDialog(nullptr), ui(new Ui::IPChanger) {
    ui->setupUi(this);
    // The size is fixed at whatever setupUi produced, so the dialog cannot be resized.
    setFixedSize(size());
    bindUiWidgets();
    // The dialog opens with its fields showing "..." and both action buttons disabled until a
    // device is selected.
    recordMenuMode(DISABLE);
    connect(&receive_sock, &QUdpSocket::readyRead, this, &IPChanger::newdata);
    connect(ui->recordes_list, &QListWidget::itemClicked, this, &IPChanger::recordSelected);
    // The address field is normalised on every keystroke; netmask and gateway only when editing
    // finishes.
    connect(ui->ipaddress_field, &QLineEdit::textEdited, this, &IPChanger::ipformater);
    connect(ui->netmask_field, &QLineEdit::editingFinished, this, &IPChanger::ipformater);
    connect(ui->gateway_field, &QLineEdit::editingFinished, this, &IPChanger::ipformater);
    connect(ui->method_combobox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &IPChanger::methodSelected);
    ui->findDevices_button->setFocusPolicy(Qt::NoFocus);
    ui->setSettings_button->setFocusPolicy(Qt::NoFocus);
    ui->restartDeviceDaemon_button->setFocusPolicy(Qt::NoFocus);
    consoleSettings();
    log(tr("Broadcast transmission port:") + QString::number(requestPort));
    log(tr("Broadcast receiving port:") + QString::number(answerPort));
}

IPChanger::~IPChanger() {
    receive_sock.close();
    delete ui;
}

int IPChanger::exec() {
    // The answer port is bound only here, not in the constructor, so no answers arrive until the
    // dialog runs.
    if (bindListenSocket())
        return QDialog::exec();
    QMessageBox box;
    box.setText(QStringLiteral("Error on broadcast socket binding"));
    box.exec();
    // -1 tells a failed bind apart from QDialog's usual results, 0 for rejected and 1 for
    // accepted.
    return -1;
}

bool IPChanger::bindListenSocket() {
    return receive_sock.bind(QHostAddress(QHostAddress::AnyIPv4), answerPort,
                             QAbstractSocket::DefaultForPlatform);
}

void IPChanger::bindUiWidgets() {
    connect(ui->findDevices_button, &QPushButton::clicked, this, &IPChanger::findDevices);
    connect(ui->setSettings_button, &QPushButton::clicked, this, &IPChanger::setSettings);
    connect(ui->restartDeviceDaemon_button, &QPushButton::clicked, this,
            &IPChanger::restartDeviceDaemon);
}

void IPChanger::consoleSettings() {
    QPlainTextEdit* console = ui->console_textbox;
    console->setReadOnly(true);
    QPalette p = console->palette();
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::Text, Qt::white);
    console->setPalette(p);
    QFont font(QStringLiteral("Monospace"), 10);
    font.setStyleHint(QFont::Monospace);
    console->setFont(font);
    // The tab stop is four space widths of the console font.
    console->setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * 4);
}

void IPChanger::log(QString text) {
    ui->console_textbox->appendPlainText(text);
}

void IPChanger::sendRequest(const QByteArray& request) {
    // Nothing answers a request that did not leave; the engineer should see why.
    if (sender_sock.writeDatagram(request, QHostAddress(QHostAddress::Broadcast), requestPort) < 0)
        log(QStringLiteral("Sending failed: ") + sender_sock.errorString());
}

void IPChanger::findDevices() {
    log(tr("Found devices:"));
    // Clearing answeredFrom drops the MAC-to-sender bindings of the previous search, so a device
    // that moved to a new address can be listed again.
    records.clear();
    answeredFrom.clear();
    updateDeviceList();
    // The flag is set before the request leaves, so answers that come back at once are already
    // taken.
    searched = true;
    sendRequest(QByteArrayLiteral("{\"cmd\": \"getsettings\"}"));
    // The list was just emptied, so no item is current; the fields go back to "..." and the
    // buttons to disabled.
    recordMenuMode(DISABLE);
}

void IPChanger::newdata() {
    // Answers that arrive together are all taken now: one signal may stand
    // for several datagrams.
    while (receive_sock.hasPendingDatagrams()) {
        // At most 1023 bytes are read, so the last byte stays zero and the conversion below stops
        // inside the buffer. A longer datagram is cut, because Qt discards whatever does not fit.
        QByteArray buffer(1024, '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        // On a read error the loop stops; any datagrams still queued are left unread.
        if (receive_sock.readDatagram(buffer.data(), buffer.size() - 1, &sender, &senderPort) < 0)
            break;
        const QByteArray text(buffer.constData()); // up to the first zero byte
        if (!searched) {
            log(QStringLiteral("Ignored an answer from %1:%2: no search was sent")
                    .arg(sender.toString())
                    .arg(senderPort));
            continue;
        }
        const QJsonObject o = QJsonDocument::fromJson(text).object();
        Record r;
        r.mac = stringMember(o, "mac", QStringLiteral("undefined"));
        r.method = stringMember(o, "method", QStringLiteral("static"));
        r.ipaddress = stringMember(o, "address", QStringLiteral("0.0.0.0"));
        r.netmask = stringMember(o, "netmask", QStringLiteral("0.0.0.0"));
        r.gateway = stringMember(o, "gateway", QStringLiteral("0.0.0.0"));
        const auto bound = answeredFrom.constFind(r.mac);
        // The first sender of a MAC in a search owns it: later answers from that same address
        // replace the record, and answers from any other address are only logged.
        if (bound != answeredFrom.constEnd() && *bound != sender) {
            log(QStringLiteral("Ignored an answer for %1 from %2: it is listed from %3")
                    .arg(r.mac, sender.toString(), bound->toString()));
            continue;
        }
        answeredFrom.insert(r.mac, sender);
        records.insert(r.mac, r);
        updateDeviceList();
        // The raw answer is logged with a tab in front, after the list has been updated.
        log(QLatin1Char('\t') + QString::fromUtf8(text));
    }
}

IPChanger::Record IPChanger::getSelectedRecord(QListWidgetItem* item) const {
    if (!item)
        item = ui->recordes_list->currentItem();
    // records.value returns an empty Record when no key matches the item's text.
    return item ? records.value(item->text()) : Record();
}

bool IPChanger::hasSelection() const {
    return ui->recordes_list->currentItem() != nullptr;
}

void IPChanger::updateDeviceList() {
    ui->recordes_list->clear();
    // Items follow QHash iteration order, not the order the answers arrived in.
    for (auto it = records.constBegin(); it != records.constEnd(); ++it)
        ui->recordes_list->addItem(it.key());
}

void IPChanger::recordSelected(QListWidgetItem* item) {
    if (!item)
        return;
    const Record r = getSelectedRecord(item);
    log(tr("Selected:") + QLatin1Char(' ') + r.mac);
    // A method other than "static", "dhcp" or empty leaves both the combo box and the mode
    // unchanged.
    const QString method = r.method.isEmpty() ? QStringLiteral("static") : r.method;
    if (method == QLatin1String("static")) {
        // Changing the index emits currentIndexChanged, so methodSelected may already have set
        // this mode before the explicit call that follows.
        ui->method_combobox->setCurrentIndex(0);
        recordMenuMode(STATIC);
    } else if (method == QLatin1String("dhcp")) {
        ui->method_combobox->setCurrentIndex(1);
        recordMenuMode(DHCP);
    }
}

void IPChanger::methodSelected(int index) {
    // An answer rebuilds the list and leaves no item current: there is no
    // record to fill the fields from then.
    if (!hasSelection())
        return;
    if (index == 0)
        recordMenuMode(STATIC);
    else if (index == 1)
        recordMenuMode(DHCP);
    else
        log(QStringLiteral("Warning: unresolved method type"));
}

void IPChanger::recordMenuMode(RecordMenuMode mode) {
    QLineEdit* const fields[] = {ui->ipaddress_field, ui->netmask_field, ui->gateway_field};
    switch (mode) {
    case DISABLE:
        ui->setSettings_button->setEnabled(false);
        ui->restartDeviceDaemon_button->setEnabled(false);
        for (QLineEdit* f : fields) {
            f->setEnabled(false);
            // The "..." set here is plain setText, which emits neither textEdited nor
            // editingFinished, so ipformater does not run on it.
            f->setText(QStringLiteral("..."));
        }
        ui->method_combobox->setEnabled(false);
        break;
    case STATIC:
    case DHCP:
        ui->setSettings_button->setEnabled(true);
        ui->restartDeviceDaemon_button->setEnabled(true);
        for (QLineEdit* f : fields)
            f->setEnabled(mode == STATIC);
        ui->method_combobox->setEnabled(true);
        // Switching mode refills the fields from the selected record, which overwrites anything
        // typed before.
        updateUiElementsFromRecord();
        break;
    }
}

void IPChanger::updateUiElementsFromRecord() {
    const Record r = getSelectedRecord();
    ui->ipaddress_field->setText(r.ipaddress);
    ui->netmask_field->setText(r.netmask);
    ui->gateway_field->setText(r.gateway);
}

void IPChanger::ipformater() {
    // When the slot is called directly rather than through a signal, sender() gives no line edit
    // and nothing changes.
    auto* field = qobject_cast<QLineEdit*>(sender());
    if (!field)
        return;
    const int cursor = field->cursorPosition();
    field->setText(formatOctets(field->text()));
    // setText moves the cursor to the end; restoring the old position lets typing continue in the
    // middle of an address.
    field->setCursorPosition(cursor);
}

void IPChanger::setSettings() {
    if (!hasSelection()) {
        log(QStringLiteral("No device selected"));
        return;
    }
    QJsonObject request;
    request.insert(QStringLiteral("cmd"), QStringLiteral("setsettings"));
    request.insert(QStringLiteral("mac"), getSelectedRecord().mac);
    // Any index other than 0 is sent as "dhcp".
    request.insert(QStringLiteral("method"), ui->method_combobox->currentIndex() != 0
                                                 ? QStringLiteral("dhcp")
                                                 : QStringLiteral("static"));
    // The fields are sent as shown, including their record values when DHCP mode has disabled
    // them.
    request.insert(QStringLiteral("address"), ui->ipaddress_field->text());
    request.insert(QStringLiteral("netmask"), ui->netmask_field->text());
    request.insert(QStringLiteral("gateway"), ui->gateway_field->text());
    // The same indented text is both logged and broadcast.
    const QByteArray text = QJsonDocument(request).toJson(QJsonDocument::Indented);
    log(tr("Set settings:"));
    log(QString::fromUtf8(text));
    sendRequest(text);
}

void IPChanger::restartDeviceDaemon() {
    if (!hasSelection()) {
        log(QStringLiteral("No device selected"));
        return;
    }
    QJsonObject request;
    request.insert(QStringLiteral("cmd"), QStringLiteral("restart_daemon"));
    request.insert(QStringLiteral("mac"), getSelectedRecord().mac);
    const QByteArray text = QJsonDocument(request).toJson(QJsonDocument::Indented);
    log(tr("Restart network daemon:"));
    log(QString::fromUtf8(text));
    sendRequest(text);
}

void ipchangerActionHandler(bool) {
    // The dialog lives on the stack: exec blocks until it closes, and the destructor closes the
    // answer socket on return.
    IPChanger changer;
    changer.exec();
}
