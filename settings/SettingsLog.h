// The log category of the settings panel ("orbo.settings").
#pragma once

#include <QLoggingCategory>

namespace orbo {
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
}
