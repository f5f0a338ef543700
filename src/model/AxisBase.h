// A named axis of one kind with its moving API: the common part of the
// configuration record (AxisRecord) and of the live axis.
#pragma once

#include <string>

#include <QString>

#include "status.h"

class AxisBase {
public:
    AxisBase() = default;
    explicit AxisBase(std::string name);

    const QString& name() const { return _name; }
    void setName(const QString& name) { _name = name; }
    void setName(const std::string& name) { _name = QString::fromStdString(name); }

    AxisType type() const { return _type; }
    // Replaces the kind; the moving API is left as it is.
    void setType(const AxisType& type) { _type = type; }
    // Classifies the motion server's axis-type text. A "CommonAxis(...)" text
    // whose first listed field is "CNCMovingClient" also selects HelixTandem;
    // nothing here ever sets the moving API back to None.
    void setType(const std::string& text);
    std::string type_as_string() const;

    CommonMovingApiType moving_api_type() const { return _commonMovingApiType; }
    std::string moving_api_type_as_string() const;

protected:
    QString _name;
    AxisType _type = AxisType::Unknown;
    CommonMovingApiType _commonMovingApiType = CommonMovingApiType::None;
};
