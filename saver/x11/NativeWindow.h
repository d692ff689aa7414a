// The X window of one of our top-level widgets.
#pragma once

#include <QWidget>
#include <QWindow>

namespace orbo {

// QWidget::winId() keeps the first X window; Qt makes a new one when the stay-on-top or
// bypass flags change, and only the QWindow knows it.
inline WId nativeWindowOf(QWidget* window) {
    QWindow* handle = window->windowHandle();
    return handle ? handle->winId() : window->winId();
}

} // namespace orbo
