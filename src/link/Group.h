// A live interpolation group: a named set of the motion server's axes, built
// once per connect (API above 515). It learns its axes right after it is
// built and publishes nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/status.h"

class Axis;
class ScpiClient;

class Group {
public:
    Group(ScpiClient* client, int index, const std::string& name);
    Group(const Group&) = default;
    Group(Group&&) noexcept = default;
    Group& operator=(const Group&) = default;
    Group& operator=(Group&&) noexcept = default;
    ~Group();

    // Asks the server for the group's axis indexes ("IGRP{}:AXIDXS?") and
    // names those found in `axes`, the table built with this group. The index
    // list keeps every index read, so the two lists differ in length when one
    // is out of range. Throws when the query fails or a field does not begin
    // with an integer.
    void update(const std::vector<std::unique_ptr<Axis>>& axes);

    std::string name() const { return _name; }
    int index() const { return _index; }
    // Nothing learns the kind from the server.
    GroupType type() const { return _type; }
    const std::vector<int>& axes_indexes() const { return _axis_indexes; }
    const std::vector<std::string>& axes_names() const { return _axis_names; }

private:
    std::string _name;
    ScpiClient* _client;
    int _index;
    std::vector<int> _axis_indexes;
    std::vector<std::string> _axis_names;
    GroupType _type = GroupType::Unknown;
};
