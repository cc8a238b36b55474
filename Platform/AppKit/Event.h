#pragma once

#include <cstdint>
#include <string>

namespace ns {

// A key press as the application's code sees it. The key code is the window system's own (an XKB
// key code); the modifier flags use the platform's bits (Shift 0x20000, Control 0x40000, Option
// 0x80000, Command 0x100000, Function 0x800000), with Ctrl as Command, Alt as Option and Meta as
// Control.
struct Event {
    // FlagsChanged: a modifier went down or up. TabletProximity: a pen came near or left.
    enum class Type { KeyDown, KeyUp, FlagsChanged, TabletProximity };
    Type type = Type::KeyDown;
    // What the key types with its modifiers, and with every modifier but Shift ignored.
    std::string characters;
    std::string charactersIgnoringModifiers;
    uint16_t keyCode = 0;
    uint64_t modifierFlags = 0;
    // Tablet proximity: the pointing device's kind (3 is the pen's eraser end) and whether it
    // came near.
    uint32_t pointingDeviceType = 0;
    bool enteringProximity = false;
};

}  // namespace ns
