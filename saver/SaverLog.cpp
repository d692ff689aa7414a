/*
 * Defines the saver's log category, which SaverLog.h declares for other files.
 */
#include "saver/SaverLog.h"

namespace orbo {
// Qt's logging rules can filter messages by the "orbo.saver" name.
Q_LOGGING_CATEGORY(lcSaver, "orbo.saver")
}
