// Keeps the preferences of a test program away from the real user's folder
// and gives every test the store of a first run.
//
// QSettings takes its folder from XDG_CONFIG_HOME on first use, so the
// variable is pointed at a temporary folder while the program's statics are
// built, before main runs. fresh_preferences() empties the store and resets
// Settings to what a first run of the program sees (the defaults). One file of
// a test program that includes this header redirects the whole program.
#pragma once

#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include "model/settings.h"

struct PrivateConfigHome {
    QTemporaryDir dir;
    PrivateConfigHome() { qputenv("XDG_CONFIG_HOME", dir.path().toUtf8()); }
};
inline PrivateConfigHome privateConfigHome;

// The file that Settings::save() writes.
inline QString preferenceFile() {
    return privateConfigHome.dir.path() + "/Kestrum/settings.conf";
}

inline void clear_preference_store() {
    QSettings store("Kestrum", "settings");
    store.clear();
    store.sync();
}

// What a new run of the program sees: the defaults, then the stored values.
inline Settings* restart_preferences() {
    Settings* s = Settings::instance();
    s->set_defaults();
    s->load();
    return s;
}

inline Settings* fresh_preferences() {
    clear_preference_store();
    return restart_preferences();
}
