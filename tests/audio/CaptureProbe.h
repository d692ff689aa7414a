// Tests reach into the display model's capture state (the rings and words it shares with the
// audio callbacks) through this one friend; the model keeps it private from everyone else.
#pragma once

#include "audio/DisplayModel.h"

namespace orbo {

struct CaptureProbe {
    static CaptureState& of(DisplayModel& model) { return *model.cs_; }
};

} // namespace orbo
