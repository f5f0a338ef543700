/*
 * Runs the preferences singleton against a private store: defaults on a first run, saving and
 * reloading every field, losing unsaved changes, reading stored unit and flag texts, turning port
 * texts into numbers, and placing the known-hosts file. clear_preference_store empties the store
 * and restart_preferences builds the singleton again from it, so each case starts from a known
 * file. The cases share one singleton, so some of them clear the store or restore defaults as they
 * finish.
 */
#include <doctest/doctest.h>

#include "model/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdint>
#include <string>

#include "support/preference_store.h"

TEST_CASE("settings: first run defaults") {
    // REQUIRE stops the run here if privateConfigHome's folder is not valid, before anything is
    // cleared or read.
    REQUIRE(privateConfigHome.dir.isValid());
    clear_preference_store();
    // restart_preferences hands back the singleton itself, rebuilt from an empty store, so every
    // getter below reports its default.
    Settings* s = restart_preferences();
    CHECK(s == Settings::instance());
    CHECK(s->language() == "ru");
    CHECK(defaultLanguage() == "ru");
    CHECK(s->ipaddress() == "127.000.000.001");
    CHECK(s->daemonPort() == 27015);
    CHECK(s->daemonPort_asString() == "27015");
    CHECK(s->tempCtrlPort() == 27016);
    CHECK(s->tolvarkPort() == 5025);
    CHECK(s->tolvarkNcpiPort() == 5026);
    CHECK(s->protobufPort() == 5800);
    // The default config path is empty; the save case sets one so it can see it survive a restart.
    CHECK(s->configPath() == "");
    CHECK(s->velocityUnitType() == "rpm");
    CHECK_FALSE(s->manualMechanicalGear());
    CHECK(s->linksMechanicalGear());
    CHECK(s->sshPassword() == "qzplow");
    // Loading writes nothing.
    CHECK_FALSE(QFile::exists(preferenceFile()));
}

TEST_CASE("settings: save and reload") {
    clear_preference_store();
    Settings* s = restart_preferences();
    s->setIpAddress("10.000.000.007");
    s->setDaemonPort("1234");
    s->setTempCtrlPort("2345");
    s->setTolvarkPort("3456");
    s->setTolvarkNcpiPort("4567");
    s->setProtobufPort("5678");
    s->setConfigPath("/tmp/configs");
    s->setLanguage("en");
    s->setVelocityUnitType("ups");
    s->setManualMechanicalGear(true);
    s->setLinksMechanicalGear(false);
    s->setSshPassword("s3cret");
    // Only save() writes. The setters above change memory alone, and the unsaved-change check
    // further down depends on that.
    s->save();
    // The file holds the controller's password: only its owner reads it.
    CHECK(QFile::permissions(preferenceFile()) ==
          (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
           QFileDevice::WriteUser));

    {
        // A QSettings built with the same organization and application names opens the file
        // preferenceFile() names, so the raw keys can be read back.
        QSettings store("Kestrum", "settings");
        CHECK(store.fileName() == preferenceFile());
        store.beginGroup("conf");
        // There are twelve keys, one for each setter called above, and the booleans are stored as
        // the texts true and false.
        CHECK(store.childKeys().size() == 12);
        CHECK(store.value("ipaddress").toString() == "10.000.000.007");
        CHECK(store.value("manual_mechanical_gear").toString() == "true");
        CHECK(store.value("link_mechanical_gear").toString() == "false");
        CHECK(store.value("tolvark_ncpi").toString() == "4567");
    }

    // Rebuilding from the saved file must give back each value, with the port texts turned back
    // into numbers.
    s = restart_preferences();
    CHECK(s->ipaddress() == "10.000.000.007");
    CHECK(s->daemonPort() == 1234);
    CHECK(s->tempCtrlPort() == 2345);
    CHECK(s->tolvarkPort() == 3456);
    CHECK(s->tolvarkNcpiPort() == 4567);
    CHECK(s->protobufPort() == 5678);
    CHECK(s->configPath() == "/tmp/configs");
    CHECK(s->language() == "en");
    CHECK(s->velocityUnitType() == "ups");
    CHECK(s->manualMechanicalGear());
    CHECK_FALSE(s->linksMechanicalGear());
    CHECK(s->sshPassword() == "s3cret");

    // A change that is not saved is lost on the next run.
    s->setIpAddress("192.168.001.001");
    s = restart_preferences();
    CHECK(s->ipaddress() == "10.000.000.007");

    // Reset restores every default in memory only.
    s->set_defaults();
    CHECK(s->ipaddress() == "127.000.000.001");
    CHECK(s->configPath() == "");
    CHECK(s->language() == "ru");
    CHECK(s->linksMechanicalGear());
    // set_defaults wrote nothing, so the next run still finds the saved config path.
    s = restart_preferences();
    CHECK(s->configPath() == "/tmp/configs");
}

TEST_CASE("settings: velocity unit and flags read from the store") {
    struct Case {
        const char* stored;
        const char* unit;
    };
    // In this table every stored unit other than ups comes back as rpm, the empty and unknown
    // texts included.
    for (Case c : {Case{"ups", "ups"}, Case{"rpm", "rpm"}, Case{"RPM", "rpm"}, Case{"", "rpm"},
                   Case{"mm/s", "rpm"}}) {
        CAPTURE(std::string(c.stored));
        clear_preference_store();
        {
            QSettings store("Kestrum", "settings");
            store.beginGroup("conf");
            store.setValue("velocityUnitType", c.stored);
            // Neither True nor 1 counts as set, although the lowercase true that save() writes
            // does.
            store.setValue("manual_mechanical_gear", "True");
            store.setValue("link_mechanical_gear", "1");
            // An extra key in the group must not disturb loading.
            store.setValue("unrelated", "x");
        }
        Settings* s = restart_preferences();
        CHECK(s->velocityUnitType() == c.unit);
        CHECK_FALSE(s->manualMechanicalGear());
        CHECK_FALSE(s->linksMechanicalGear());
    }
    // Leaves the store empty for the cases that follow.
    clear_preference_store();
}

TEST_CASE("settings: port texts") {
    // Works on the singleton as the earlier cases left it and never saves, so the store file stays
    // as it was.
    Settings* s = Settings::instance();
    struct Case {
        const char* text;
        uint16_t port;
    };
    // Text that is not plain decimal gives port 0, whether it holds letters, a sign, a trailing
    // letter or a hex prefix; 65535 is kept whole.
    for (Case c : {Case{"70000", 4464}, Case{"abc", 0}, Case{"", 0}, Case{"-1", 0}, Case{"80x", 0},
                   Case{"65535", 65535}, Case{"0x50", 0}}) {
        CAPTURE(std::string(c.text));
        s->setDaemonPort(c.text);
        CHECK(s->daemonPort() == c.port);
        // The string getter returns the text as it was set, even when the number is 0.
        CHECK(s->daemonPort_asString() == c.text);
    }
    // Puts the default ports back in memory so later cases do not see the last text.
    s->set_defaults();
}

TEST_CASE("settings: the known-hosts file lies beside the preferences") {
    const QString path = Settings::knownHostsFile();
    // The known-hosts path is absolute: the preference file's folder followed by /known_hosts.
    CHECK(path == QFileInfo(preferenceFile()).absolutePath() + "/known_hosts");
    CHECK(QDir(QFileInfo(path).absolutePath()).exists());
}
