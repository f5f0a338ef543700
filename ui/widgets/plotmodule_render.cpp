/*
 * Decides whether chart lines use OpenGL. It creates a throwaway context on an offscreen surface,
 * reads the context's GL_RENDERER string, and tests that string against the names of known
 * software rasterisers.
 */
#include "plotmodule_render.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace plot_render {

bool is_software_renderer(const QByteArray& renderer) {
    // The name is lower-cased, so the match holds whatever capitals the driver reports.
    const QByteArray name = renderer.toLower();
    for (const char* software : {"llvmpipe", "softpipe", "software"})
        if (name.contains(software))
            return true;
    return false;
}

namespace {

QByteArray renderer_name() {
    // Without a QGuiApplication no context can be made, so the name comes back empty, which
    // use_opengl treats as software.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto* text = context.functions()->glGetString(GL_RENDERER);
    QByteArray name = text ? QByteArray(reinterpret_cast<const char*>(text)) : QByteArray();
    // The context is released before it and the surface are destroyed at the end of the function.
    context.doneCurrent();
    return name;
}

} // namespace

bool use_opengl() {
    // An unknown renderer counts as software: the raster engine draws
    // correctly everywhere, OpenGL only fast where it has hardware.
    static const bool hardware = [] {
        const QByteArray name = renderer_name();
        return !name.isEmpty() && !is_software_renderer(name);
    }();
    return hardware;
}

} // namespace plot_render
