// How the charts draw their lines.
//
// Qt Charts draws a line series with OpenGL when asked to, and a window that
// holds such a chart is then composed through OpenGL on every frame. With a
// graphics processor that costs nothing; with a software rasteriser (Mesa's
// llvmpipe on a machine or virtual desktop without one) it takes most of the
// GUI thread at a live data rate, where the raster engine draws the same
// lines in a fraction of the time.
#pragma once

#include <QByteArray>

namespace plot_render {

// Whether an OpenGL renderer string (GL_RENDERER) names a software
// rasteriser: "llvmpipe", "softpipe" or "Software", in any case.
bool is_software_renderer(const QByteArray& renderer);

// Whether chart lines are drawn with OpenGL here: only where an OpenGL
// context can be made and its renderer is not a software one. Decided once,
// on the first call (GUI thread, with the application running).
bool use_opengl();

} // namespace plot_render
