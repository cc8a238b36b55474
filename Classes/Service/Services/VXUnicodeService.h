#pragma once

#include <cstdint>
#include <string>

#include "Classes/Common/VXUnicodeValues.h"

namespace ns {
struct Event;
class MenuItem;
}  // namespace ns

// The user default that says key codes are translated through the current layout rather than
// the ASCII-capable one.
inline constexpr const char* kVXKbInputTypeCurrentKey = "kVXKbInputTypeCurrentKey";
// The user default naming the current keyboard layout ("de", "ru"); else $XKB_DEFAULT_LAYOUT,
// else "us".
inline constexpr const char* kVXKbCurrentLayoutNameKey = "kVXKbCurrentLayoutNameKey";

// Turns key presses and menu key equivalents into layout-independent unicode values. Main thread.
class VXUnicodeService {
public:
    static VXUnicodeService& sharedInstance();
    VXUnicodeService();

    VXUnicodeValues unicodeValuesForEvent(const ns::Event& event);
    VXUnicodeValues unicodeValuesForMenuItem(const ns::MenuItem& item);
    // On a German keyboard, the German key in the US key's place gives the US key's shortcut.
    VXUnicodeValues localizedUnicodeValues(VXUnicodeValues values);
    static VXUnicodeValues localizedUnicodeValues(VXUnicodeValues values, const std::string& languageCode);
    // The user picked another input source: the layout choice is confirmed again.
    void keyboardSelectionDidChange();

    bool kbInputDefined() const { return kbInputDefined_; }
    bool kbInputTypeCurrent() const { return kbInputTypeCurrent_; }

private:
    bool kbInputDefined_ = false;
    bool kbInputTypeCurrent_ = false;
};

// The name of the current keyboard layout (see kVXKbCurrentLayoutNameKey).
std::string VXCurrentKeyboardLayoutName();
// The character the key code types without modifiers, through the current layout or through
// "us"; arrows give 28 to 31. Empty when the layout cannot be compiled or the key types nothing.
std::string createStringForKey(uint16_t keyCode, bool useCurrentLayout);
// The same through a named layout.
std::string createStringForKeyInLayout(uint16_t keyCode, const std::string& layout);
