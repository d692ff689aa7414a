// The Qt palette of the whole program, from the theme's colours: dark whatever the desktop's
// theme, primary and secondary text as in the pictures, and the violet accent for highlighted
// items of lists and menus. The application sets it once; the controls set it on their
// pop-ups as well, which are windows of their own.
#pragma once

#include <QPalette>
#include <QString>

namespace orbo::render::Theme {

QPalette qtPalette();
// The outline of the lists and menus that open from the controls (a style sheet for them):
// the violet of the buttons' outlines, so they read as part of the controls.
QString popupOutline();

} // namespace orbo::render::Theme
