#include "AxisBase.h"

#include <vector>

#include <vyrn/print.h>
#include <vyrn/util/strings.h>

AxisBase::AxisBase(std::string name) : _name(QString::fromStdString(name)) {}

void AxisBase::setType(const std::string& text) {
    vyrn::println("AxisBase::setType: ", text);

    static const std::string common = "CommonAxis";
    AxisType kind = AxisType::Unknown;
    if (text == "sync_axis" || text == "AxisSynchro")
        kind = AxisType::Sync;
    else if (text.compare(0, common.size(), common) == 0)
        kind = AxisType::Common;
    else if (text == "simple_axis")
        kind = AxisType::Simple;
    setType(kind);
    if (kind != AxisType::Common)
        return;

    // The server's form is "CommonAxis" followed by a bracketed,
    // comma-separated list. Strip the brackets only when there are two
    // characters to strip, so a bare or truncated text cannot be read past.
    std::string rest = text.substr(common.size());
    if (rest.size() < 2)
        return;
    rest = rest.substr(1, rest.size() - 2);
    const std::vector<std::string> fields = vyrn::split(rest, ',');
    if (!fields.empty() && fields.front() == "CNCMovingClient")
        _commonMovingApiType = CommonMovingApiType::HelixTandem;
}

std::string AxisBase::type_as_string() const {
    switch (_type) {
    case AxisType::Simple:
        return "SimpleAxis";
    case AxisType::Sync:
        return "ScanAxis";
    case AxisType::Common:
        return "Common";
    default:
        return "UNKNOWN";
    }
}

std::string AxisBase::moving_api_type_as_string() const {
    switch (_commonMovingApiType) {
    case CommonMovingApiType::None:
        return "None";
    case CommonMovingApiType::HelixTandem:
        return "HelixTandem";
    default:
        return "UNKNOWN";
    }
}
