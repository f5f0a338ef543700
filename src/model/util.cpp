#include "util.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <climits>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <quelt/syncxx/handover.h>
#include <vyrn/util/strings.h>

namespace {

// A field read as std::stoi reads it: leading white space and one sign, then
// digits up to the first other character. Empty when it does not begin with
// a number or does not fit an int.
std::optional<int> read_field(const std::string& field) {
    try {
        return std::stoi(field);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

// The four values of a valid address, or nothing.
std::optional<std::vector<int>> address_parts(const std::string& ipaddress) {
    const std::vector<std::string> fields = vyrn::split(ipaddress, '.');
    if (fields.size() != 4)
        return std::nullopt;
    std::vector<int> values;
    for (const std::string& f : fields) {
        const std::optional<int> v = read_field(f);
        if (!v || *v < 0 || *v > 255)
            return std::nullopt;
        values.push_back(*v);
    }
    return values;
}

} // namespace

void dispatchToMainThread(std::function<void()> callback) {
    // A queued call posts one event to the application object; events posted
    // to one receiver are delivered in the order they were posted.
    QMetaObject::invokeMethod(QCoreApplication::instance(),
                              quelt::hand_over([cb = std::move(callback)]() { cb(); }),
                              Qt::QueuedConnection);
}

bool check_ipaddress(QString ipaddress) {
    return address_parts(ipaddress.toStdString()).has_value();
}

std::string zerify_ipaddress(std::string ipaddress) {
    std::vector<std::string> fields = vyrn::split(ipaddress, '.');
    for (std::string& f : fields) {
        const std::optional<int> v = read_field(f);
        if (!v)
            return ipaddress; // not an address: shown as stored
        std::string text = std::to_string(*v);
        if (text.size() == 1)
            text = "00" + text;
        else if (text.size() == 2)
            text = "0" + text;
        f = std::move(text);
    }
    return vyrn::join(fields, '.');
}

QString zerify_ipaddress(QString ipaddress) {
    return QString::fromStdString(zerify_ipaddress(ipaddress.toStdString()));
}

std::string plain_ipaddress(std::string ipaddress) {
    const std::optional<std::vector<int>> parts = address_parts(ipaddress);
    if (!parts)
        return std::string();
    std::vector<std::string> fields;
    for (int v : *parts)
        fields.push_back(std::to_string(v));
    return vyrn::join(fields, '.');
}

QString plain_ipaddress(QString ipaddress) {
    return QString::fromStdString(plain_ipaddress(ipaddress.toStdString()));
}
