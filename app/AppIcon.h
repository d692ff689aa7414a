// The application's icon, drawn in code so it needs no image plug-in: a glowing ribbon on
// the window background colour.
#pragma once

#include <QIcon>

namespace orbo {
QIcon appIcon();
}
