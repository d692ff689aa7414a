// The shader programs of the OpenGL canvas (private to the backend).
#pragma once

#include "render/canvas/gl/GLBackend.h"

#include <QOpenGLShaderProgram>

namespace orbo::render::gl {

struct GLBackend::Programs {
    QOpenGLShaderProgram paint, paintTable, paintStamp, paintTableStamp, paintOutline, stack, stackDual,
        surface, surfacePlain;
    QOpenGLShaderProgram blur, compositeGlow, compositeCopy;
};

} // namespace orbo::render::gl
