#pragma once

#include <cstdint>

// A key press independent of the layout: the UTF-16 unit of the key (letters in lower case) and
// the modifier flags that matter to shortcuts.
struct VXUnicodeValues {
    uint16_t unicode = 0;
    uint64_t modifierFlags = 0;
    bool operator==(const VXUnicodeValues&) const = default;
};

namespace VXModifierFlag {
inline constexpr uint64_t CapsLock = 0x10000;
inline constexpr uint64_t Shift = 0x20000;
inline constexpr uint64_t Control = 0x40000;
inline constexpr uint64_t Option = 0x80000;
inline constexpr uint64_t Command = 0x100000;
inline constexpr uint64_t NumericPad = 0x200000;
inline constexpr uint64_t Help = 0x400000;
inline constexpr uint64_t Function = 0x800000;
// Drops Caps Lock, the numeric pad, the device-dependent low bits and everything above bit 31.
inline constexpr uint64_t ShortcutMask = 0xffde0000;
}  // namespace VXModifierFlag

inline VXUnicodeValues VXMakeUnicodeValues(uint16_t unicode, uint64_t modifierFlags) {
    return {unicode, modifierFlags & VXModifierFlag::ShortcutMask};
}
