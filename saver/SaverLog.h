// The screen saver's log category.
#pragma once

#include <QLoggingCategory>

namespace orbo {
Q_DECLARE_LOGGING_CATEGORY(lcSaver)
}
