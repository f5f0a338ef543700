#include <doctest/doctest.h>

#include "RaiiSignalBlocker.h"

#include <QObject>

TEST_CASE("signal blocker restores the previous state") {
    QObject obj;
    int fired = 0;
    QObject::connect(&obj, &QObject::objectNameChanged, [&] { ++fired; });

    {
        RaiiSignalBlocker outer(&obj);
        CHECK(obj.signalsBlocked());
        obj.setObjectName("a");
        {
            RaiiSignalBlocker inner(&obj);
            CHECK(obj.signalsBlocked());
        }
        CHECK(obj.signalsBlocked()); // the inner one restores "blocked"
    }
    CHECK_FALSE(obj.signalsBlocked());
    CHECK(fired == 0);
    obj.setObjectName("b");
    CHECK(fired == 1);

    obj.blockSignals(true);
    { RaiiSignalBlocker b(&obj); }
    CHECK(obj.signalsBlocked());
}
