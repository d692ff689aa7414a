// The log category of the on-screen controls ("orbo.controls"). At debug level it says
// where the controls and their menus are on screen.
#pragma once

#include <QLoggingCategory>

namespace orbo {
Q_DECLARE_LOGGING_CATEGORY(lcControls)
}
