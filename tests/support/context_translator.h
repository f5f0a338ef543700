// A translator that turns every text into "context|source": a widget then
// shows the translation context its text is looked up in (the interface
// catalogue is keyed by it), and a text shown as is was never looked up.
#pragma once

#include <QCoreApplication>
#include <QTranslator>

class ContextTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        return QString::fromUtf8(context) + "|" + QString::fromUtf8(source);
    }
    bool isEmpty() const override { return false; }
};

// Installs a ContextTranslator for its own lifetime.
struct InstalledContextTranslator {
    ContextTranslator translator;
    InstalledContextTranslator() { QCoreApplication::installTranslator(&translator); }
    ~InstalledContextTranslator() { QCoreApplication::removeTranslator(&translator); }
    InstalledContextTranslator(const InstalledContextTranslator&) = delete;
    InstalledContextTranslator& operator=(const InstalledContextTranslator&) = delete;
};
