/*
 * Stores the client link, server index and name; both axis lists start empty.
 */
#include "Group.h"

Group::Group(ScpiClient* client, int index, const std::string& name)
    : _name(name), _client(client), _index(index) {}

Group::~Group() = default;
