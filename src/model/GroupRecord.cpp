/*
 * Converts an interpolation group record to and from its "intgroups" element. Each direction knows
 * only one kind word, so any other kind reads as Unknown and writes back as "unknown". The axes
 * list and the driver pass through as plain texts, and parse_group prints what it read.
 */
#include "GroupRecord.h"

#include <QJsonArray>
#include <QVariantList>
#include <QVariantMap>

#include <vyrn/print.h>

GroupTypeEnum qstring_to_group_type(const QString& text) {
    return text == QLatin1String("movrixcnc_igroup") ? GroupTypeEnum::MovrixCncType
                                                     : GroupTypeEnum::Unknown;
}

// A default-made record is named "unnamed", but parse_group always takes the name from the
// element, so a missing name there becomes empty.
GroupRecord::GroupRecord() : _name("unnamed") {}

GroupRecord::GroupRecord(const std::string& name) : _name(name) {}

void GroupRecord::set_childrens(const std::vector<std::string>& children) {
    vyrn::println("SET_CHILDRENS", children);
    _children = children;
}

QString GroupRecord::group_type_to_qstring(GroupTypeEnum type) {
    switch (type) {
    case GroupTypeEnum::MovrixCncType:
        return QStringLiteral("movrixcnc_igroup");
    default:
        return QStringLiteral("unknown");
    }
}

// Axes keep their order and use the same "axes" key that parse_group reads.
QJsonObject GroupRecord::toQJson(const ProjectState& /*state*/) const {
    QJsonObject o;
    o["name"] = QString::fromStdString(_name);
    o["type"] = group_type_to_qstring(_type);
    QJsonArray axes;
    for (const auto& a : _children)
        axes.append(QString::fromStdString(a));
    o["axes"] = axes;
    o["driver"] = QString::fromStdString(_driver);
    return o;
}

GroupRecord GroupRecord::parse_group(const QVariant& groupObject) {
    const QVariantMap m = groupObject.toMap();
    GroupRecord rec(m.value(QStringLiteral("name")).toString().toStdString());

    const QString typeText = m.value(QStringLiteral("type")).toString();
    rec.set_type(qstring_to_group_type(typeText));
    vyrn::println("Group type:", typeText.toStdString(), "->",
                  group_type_to_qstring(rec._type).toStdString(), int(rec._type));

    std::vector<std::string> axes;
    // A missing or non-list "axes" gives no axes; elements that have no text form become empty
    // names.
    for (const QVariant& a : m.value(QStringLiteral("axes")).toList())
        axes.push_back(a.toString().toStdString());
    vyrn::println("Group axes:", axes.size(), axes);
    rec.set_childrens(axes);

    // The writer stores the engineer's choice of driver; read it back.
    rec.set_driver(m.value(QStringLiteral("driver")).toString().toStdString());
    return rec;
}
