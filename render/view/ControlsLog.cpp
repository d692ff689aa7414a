/*
 * Defines the controls' log category; by default only info level and above is logged.
 */
#include "render/view/ControlsLog.h"

namespace orbo {
Q_LOGGING_CATEGORY(lcControls, "orbo.controls", QtInfoMsg)
}
