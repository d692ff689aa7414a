// The Qt palette of the whole program, from the theme's colours: dark whatever the desktop's
// theme, primary and secondary text as in the pictures, and the violet accent for highlighted
// items of lists and menus. The application sets it once; the controls set it on their
// pop-ups as well, which are windows of their own.
#pragma once

#include <QPalette>

namespace orbo::render::Theme {

QPalette qtPalette();

} // namespace orbo::render::Theme
