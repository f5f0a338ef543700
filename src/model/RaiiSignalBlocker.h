// Blocks a Qt object's signals for the length of a scope, so that widgets can
// be filled by code without running their own change handlers.
#pragma once

class QObject;

class RaiiSignalBlocker {
public:
    explicit RaiiSignalBlocker(QObject* obj);
    ~RaiiSignalBlocker();
    RaiiSignalBlocker(const RaiiSignalBlocker&) = delete;
    RaiiSignalBlocker& operator=(const RaiiSignalBlocker&) = delete;

private:
    QObject* _obj;
    bool state; // the blocking state before this blocker, restored at the end
};
