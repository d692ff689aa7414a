// The logging category of the authentication back ends.
#include "saver/auth/AuthLog.h"

Q_LOGGING_CATEGORY(lcAuth, "orbo.auth")
