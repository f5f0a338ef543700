// Put before every source of ours when GCC builds with -Wnull-dereference.
// Qt 5 reports a failed allocation through qBadAlloc(), which throws
// std::bad_alloc and so never returns, but does not say so; GCC then takes the
// path past the check in Qt's inline container code as one where the new
// buffer may be null, and warns in every copy of a QVector. Saying what the
// function already does keeps that noise out of the build.
#pragma once

#if __has_include(<QtCore/qglobal.h>)
#include <QtCore/qglobal.h>
__attribute__((noreturn)) void qBadAlloc();
#endif
