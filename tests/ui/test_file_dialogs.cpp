// An open dialog's answer that is no regular file is refused before anything
// opens it: a name can be typed into the dialog, /dev/zero or a FIFO too.
#include <doctest/doctest.h>

#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include "support/file_bytes.h"
#include "support/modal_answer.h"
#include "ui/widgets/filedialogs.h"

TEST_CASE("an open dialog gives only regular files, others are refused with a box") {
    QTemporaryDir dir;
    const QString regular = dir.filePath("params.txt");
    write_bytes(regular, "PA01 1000\n");
    const QString fifo = dir.filePath("pipe.txt");
    REQUIRE(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
    struct Row {
        const char* what;
        QString answer;
        const char* refusal; // null: given unchanged
    };
    const Row rows[] = {
        {"a cancelled dialog", QString(), nullptr},
        {"a regular file", regular, nullptr},
        {"an endless device", "/dev/zero", "is not a regular file"},
        {"a FIFO", fifo, "is not a regular file"},
        {"a folder", dir.path(), "is a folder"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.what);
        if (!r.refusal) {
            CHECK(FileDialogs::refuseUnreadable(nullptr, r.answer) == r.answer);
            continue;
        }
        ModalAnswer box(QString("This file is not read: '%1' %2").arg(r.answer, r.refusal), "OK");
        CHECK(FileDialogs::refuseUnreadable(nullptr, r.answer).isEmpty());
        CHECK_ANSWERED(box);
    }
}
