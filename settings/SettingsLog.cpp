/*
 * Defines the "orbo.settings" logging category that the header declares.
 */
#include "settings/SettingsLog.h"

namespace orbo {
Q_LOGGING_CATEGORY(lcSettings, "orbo.settings")
}
