// The live device's parameter map: the parameter file, its JSON form and the
// whole-table download.
#include "Device.h"

#include <QStringList>
#include <utility>

#include <vyrn/fprint/fprint.h>
#include <vyrn/print/print.h>

#include "ScpiClient.h"
#include "param_download.h"
#include "model/parameter.h"

namespace params {

QString reply_value(const std::string& reply) {
    QString text = QString::fromStdString(reply);
    text.remove(QLatin1Char('"'));
    return text.section(QLatin1Char(','), 0, 0);
}

bool is_refused_char(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char(';') || c.category() == QChar::Other_Control;
}

void download_type_a(ScpiClient& client, int index, const std::function<void(double)>& progress,
                     const std::function<void(const QString&, const QString&)>& store,
                     const request::Ticket& ticket) {
    const ParametersTable* catalogue =
        default_parameters_table.value(QStringLiteral("mitsuservo_type_A"), nullptr);
    if (!catalogue)
        return;
    const int n = catalogue->size();
    int k = 0;
    for (const ParameterRecord& record : *catalogue) {
        const std::string name = record.name.toStdString();
        const std::string reply =
            client.scpi_query(vyrn::format("DEV{}:PARAM? \"{}\"", index, name), ticket);
        ++k;
        if (progress)
            progress(static_cast<double>(k) / n * 100.0);
        store(record.name, reply_value(reply));
        vyrn::println("PARAM", name, reply);
    }
}

} // namespace params

namespace {

bool has_refused_char(const QString& text) {
    for (const QChar c : text)
        if (params::is_refused_char(c))
            return true;
    return false;
}

} // namespace

QByteArray Device::exportParams() const {
    // Written as UTF-8 whatever the platform's code page, so that a value
    // outside ASCII reads back unchanged.
    QByteArray out;
    std::lock_guard<std::mutex> lock(_paramMutex);
    for (auto it = paramTable.cbegin(); it != paramTable.cend(); ++it) {
        out += it.key().toUtf8();
        out += ' ';
        out += it.value().toUtf8();
        out += '\n';
    }
    return out;
}

bool Device::importParams(const QByteArray& data) {
    // The whole array: the QByteArray overload would stop at a NUL byte and
    // drop the rest of the file without a word.
    QStringList lines = QString::fromUtf8(data.constData(), data.size()).split(QLatin1Char('\n'));
    // The piece after the last line feed is empty for a file that ends with
    // one; otherwise it is a last line whose line feed was lost, and kept.
    if (lines.last().isEmpty())
        lines.removeLast();

    QMap<QString, QString> fresh;
    for (QString line : lines) {
        // Files saved by Windows editors end their lines with CR LF.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList pieces = line.split(QLatin1Char(' '));
        if (pieces.size() < 2)
            return false;
        if (has_refused_char(pieces[0]) || has_refused_char(pieces[1]))
            return false;
        fresh.insert(pieces[0], pieces[1]);
    }
    std::lock_guard<std::mutex> lock(_paramMutex);
    paramTable = std::move(fresh);
    return true;
}

void Device::replaceParams(QMap<QString, QString> table) {
    std::lock_guard<std::mutex> lock(_paramMutex);
    paramTable = std::move(table);
}

QJsonObject Device::parametersToQJson() const {
    QMap<QString, QString> copy;
    {
        std::lock_guard<std::mutex> lock(_paramMutex);
        copy = paramTable;
    }
    QJsonObject members;
    for (auto it = copy.cbegin(); it != copy.cend(); ++it) {
        vyrn::println(it.key().toStdString(), it.value().toStdString());
        members.insert(it.key(), it.value());
    }
    QJsonObject object;
    object.insert(QStringLiteral("name"), name());
    object.insert(QStringLiteral("parameters"), members);
    return object;
}

void Device::download_all_parameters(std::function<void(double)> progress,
                                     const request::Ticket& ticket) {
    if (!has_parameter_table() || !_client)
        return;
    params::download_type_a(
        *_client, _index, progress,
        [this](const QString& name, const QString& value) { setParamValue(name, value); }, ticket);
}
