#pragma once

#include <cstdint>

#include <Qt>

#include "Platform/AppKit/Event.h"

class QKeyEvent;

namespace ns {

// The platform's modifier bits from Qt's: Ctrl is Command, Alt is Option, Meta is Control.
uint64_t modifierFlagsFromQt(Qt::KeyboardModifiers modifiers, int key);
// A Qt key press as the application's code sees it. The key code is the XKB key code Qt reports
// as the native scan code; keys without a character give the platform's function-key characters.
Event eventFromKeyEvent(const QKeyEvent& event);

}  // namespace ns
