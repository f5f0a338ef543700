// Configuration record of one interpolation group and its element of the
// configuration document's "intgroups" list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QJsonObject>
#include <QString>
#include <QVariant>

class ProjectState;

// Kind of a group record. Not the live GroupType: the numbers differ, and a
// value here is the index into the group editor's kind list.
enum class GroupTypeEnum : int8_t { Unknown = 0, MovrixCncType = 1 };

// "movrixcnc_igroup" (exact, case-sensitive) gives MovrixCncType, anything
// else Unknown.
GroupTypeEnum qstring_to_group_type(const QString& text);

class GroupRecord {
public:
    GroupRecord();
    explicit GroupRecord(const std::string& name);
    GroupRecord(const GroupRecord&) = default;
    GroupRecord& operator=(const GroupRecord&) = default;

    std::string name() const { return _name; }
    void set_name(const std::string& name) { _name = name; }

    GroupTypeEnum type() const { return _type; }
    void set_type(GroupTypeEnum type) { _type = type; }

    std::vector<std::string> childrens() const { return _children; }
    void set_childrens(const std::vector<std::string>& children);

    std::string driver() const { return _driver; }
    void set_driver(const std::string& driver) { _driver = driver; }

    QJsonObject toQJson(const ProjectState& state) const;

    static QString group_type_to_qstring(GroupTypeEnum type);
    // Never rejects an element: unusable values give empty texts, Unknown
    // and no axes.
    static GroupRecord parse_group(const QVariant& groupObject);

private:
    std::string _name;
    GroupTypeEnum _type = GroupTypeEnum::Unknown;
    std::vector<std::string> _children;
    std::string _driver;
};
