// Scripted answers to the file dialogs of FileDialogs, for the life of the
// object: no real dialog opens while it is installed.
//
//     FileDialogAnswers answers({dir.filePath("config.json")});
//     window.findChild<QAction*>("actionSave_config_to_file")->trigger();
//     REQUIRE(answers.calls().size() == 1);
//     CHECK(answers.calls()[0].caption == "Save configuration file");
//
// Each dialog takes the next answer; an empty answer is a cancelled dialog.
// A dialog asked for when no answer is left gets an empty one and counts as
// unexpected.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <QVector>

#include "ui/widgets/filedialogs.h"

class FileDialogAnswers : public FileDialogs {
public:
    enum class Kind { Open, Save, Folder };
    struct Call {
        Kind kind;
        QString caption;
        QString dir;
        QString filter;
        QFileDialog::Options options;
    };

    explicit FileDialogAnswers(QStringList answers = {})
        : _answers(std::move(answers)), _before(FileDialogs::install(this)) {}
    ~FileDialogAnswers() override { FileDialogs::install(_before); }
    FileDialogAnswers(const FileDialogAnswers&) = delete;
    FileDialogAnswers& operator=(const FileDialogAnswers&) = delete;

    void add(const QString& answer) { _answers.append(answer); }
    const QVector<Call>& calls() const { return _calls; }
    int unexpected() const { return _unexpected; }

    QString getOpenFileName(QWidget*, const QString& caption, const QString& dir,
                            const QString& filter, QString*,
                            QFileDialog::Options options) override {
        return answer({Kind::Open, caption, dir, filter, options});
    }
    QString getSaveFileName(QWidget*, const QString& caption, const QString& dir,
                            const QString& filter, QString*,
                            QFileDialog::Options options) override {
        return answer({Kind::Save, caption, dir, filter, options});
    }
    QString getExistingDirectory(QWidget*, const QString& caption, const QString& dir,
                                 QFileDialog::Options options) override {
        return answer({Kind::Folder, caption, dir, QString(), options});
    }

private:
    QString answer(const Call& call) {
        _calls.append(call);
        if (_answers.isEmpty()) {
            ++_unexpected;
            return QString();
        }
        return _answers.takeFirst();
    }

    QStringList _answers;
    FileDialogs* _before;
    QVector<Call> _calls;
    int _unexpected = 0;
};
