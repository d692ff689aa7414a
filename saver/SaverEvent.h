// One input event as the screen saver judges it: its kind (numbered as the saver's event mask
// counts them), the pointer's move since the previous event, and whether Ctrl or Super (the
// command key) was held.
#pragma once

#include <cstdint>

namespace orbo {

struct SaverEvent {
    enum Type {
        LeftMouseDown = 1,
        RightMouseDown = 3,
        MouseMoved = 5,
        LeftMouseDragged = 6,
        RightMouseDragged = 7,
        KeyDown = 10,
        KeyUp = 11,
        FlagsChanged = 12, // a modifier key went down or up
        ScrollWheel = 22,
        OtherMouseDown = 25,
    };
    // The ten kinds above, as bits.
    static constexpr std::uint64_t mask = 0x2401CEA;

    Type type = MouseMoved;
    double deltaX = 0;
    double deltaY = 0;
    bool command = false;
};

enum class Verdict { deliver, swallow };

} // namespace orbo
