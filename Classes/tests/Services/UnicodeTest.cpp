/*
 * Checks how key events and menu key equivalents become one comparable pair of character and
 * modifier flags. Events have their flags masked and letters lowered, characters outside Latin-1
 * are translated from the key code through a keyboard layout, and a German locale then moves some
 * keys to their US places. Layout, locale and settings folder come from the environment, so each
 * test sets them before it creates the service. A Command key stroke also settles which layout is
 * used for translation, and that choice is stored in the user defaults.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Classes/Service/Services/VXUnicodeService.h"
#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kShift = 0x20000, kCommand = 0x100000, kCapsLock = 0x10000, kFunction = 0x800000;
// XKB key codes (evdev + 8) of the keys the tests press.
constexpr uint16_t kKeyA = 38, kKeyLeftBracket = 34, kKeyRightBracket = 35, kKeyLeft = 113, kKeyUp = 111;

// Without a fourth argument both strings are the same, as for a key pressed with no effect from
// its modifiers.
ns::Event key(const std::string& chars, uint16_t code, uint64_t flags, const std::string& withModifiers = {}) {
    ns::Event e;
    e.charactersIgnoringModifiers = chars;
    e.characters = withModifiers.empty() ? chars : withModifiers;
    e.keyCode = code;
    e.modifierFlags = flags;
    return e;
}

// Settings under a temporary folder, the layout from the environment.
struct UnicodeFixture : ::testing::Test {
    fs::path home;
    // LC_ALL and LC_MESSAGES take precedence over LANG, so they are removed or the locale set here
    // might not count. The settings folder is emptied because a stored layout choice would
    // otherwise carry over between tests.
    void SetUp() override {
        home = fs::path(::testing::TempDir()) / ("unicode-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        setenv("LANG", "en_US.UTF-8", 1);
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
    }
    void TearDown() override { fs::remove_all(home); }
};

}  // namespace

TEST(UnicodeLayouts, KeyCodesTranslateThroughEachLayout) {
    struct Case { const char* layout; uint16_t code; const char* expected; } cases[] = {
        {"us", kKeyA, "a"}, {"ru", kKeyA, "ф"}, {"de", kKeyLeftBracket, "ü"}, {"de", kKeyRightBracket, "+"},
        {"us", kKeyLeftBracket, "["}, {"us", kKeyLeft, "\x1c"}, {"ru", kKeyUp, "\x1e"},
    };
    // Letters follow the layout, but the arrows give fixed control codes in any layout tried: 0x1c
    // for left and 0x1e for up.
    for (const auto& c : cases) EXPECT_EQ(createStringForKeyInLayout(c.code, c.layout), c.expected) << c.layout << c.code;
    // An unknown layout gives an empty string, not a fallback to another layout.
    EXPECT_EQ(createStringForKeyInLayout(kKeyA, "no-such-layout"), "");
}

TEST_F(UnicodeFixture, EventsAreMaskedAndLowered) {
    VXUnicodeService s;
    // Caps Lock must not count as a modifier, or shortcuts would stop matching while it is on.
    EXPECT_EQ(s.unicodeValuesForEvent(key("[", kKeyLeftBracket, kCapsLock)), VXMakeUnicodeValues('[', 0));
    EXPECT_EQ(s.unicodeValuesForEvent(key("[", kKeyLeftBracket, kCapsLock)).modifierFlags, 0u);
    // The low bits 0x1234 are dropped, Shift is kept, and the capital is lowered because Shift
    // already records it.
    EXPECT_EQ(s.unicodeValuesForEvent(key("B", 56, kShift | 0x1234)), (VXUnicodeValues{'b', kShift}));
    EXPECT_EQ(s.unicodeValuesForEvent(key("", 0, 0)), (VXUnicodeValues{0, 0}));
    // An arrow types no Latin-1 character: its key code is translated.
    EXPECT_EQ(s.unicodeValuesForEvent(key("\xef\x9c\x82", kKeyLeft, kFunction)), (VXUnicodeValues{28, kFunction}));
    // Everything above 32 bits and below bit 16 is cleared, and within the rest 0x10000, Caps
    // Lock, and 0x200000: 0xffff0000 - 0x210000 = 0xffde0000.
    EXPECT_EQ(VXMakeUnicodeValues('x', 0xffffffffffffffffULL).modifierFlags, 0xffde0000u);
}

TEST_F(UnicodeFixture, CyrillicLettersGiveTheirKeysLatinLetter) {
    setenv("XKB_DEFAULT_LAYOUT", "ru", 1);
    VXUnicodeService s;
    // A plain letter is translated to the Latin one but settles nothing about the layout.
    EXPECT_EQ(s.unicodeValuesForEvent(key("ф", kKeyA, 0)).unicode, 'a');
    EXPECT_FALSE(s.kbInputDefined());
    // Command alone confirms the choice when the translation matches what the key typed.
    EXPECT_EQ(s.unicodeValuesForEvent(key("ф", kKeyA, kCommand, "a")), (VXUnicodeValues{'a', kCommand}));
    EXPECT_TRUE(s.kbInputDefined());
    EXPECT_FALSE(s.kbInputTypeCurrent());
    // After a change of keyboard the earlier choice may be wrong, so it is forgotten and must be
    // confirmed again.
    s.keyboardSelectionDidChange();
    EXPECT_FALSE(s.kbInputDefined());
    // No match through "us": the current layout is tried, matches and is remembered.
    EXPECT_EQ(s.unicodeValuesForEvent(key("ф", kKeyA, kCommand, "ф")).unicode, u'ф');
    EXPECT_TRUE(s.kbInputDefined());
    EXPECT_TRUE(s.kbInputTypeCurrent());
    // The choice is also written to the defaults, beyond the life of this service.
    EXPECT_TRUE(ns::UserDefaults::standardUserDefaults().boolForKey(kVXKbInputTypeCurrentKey));
    // The fixture does not reset this variable, so the test clears it for those that follow.
    unsetenv("XKB_DEFAULT_LAYOUT");
}

TEST_F(UnicodeFixture, MenuKeyEquivalents) {
    VXUnicodeService s;
    // A capital key equivalent implies Shift: Z becomes z with Command and Shift, so it matches
    // what an event for the same keys gives.
    ns::MenuItem z("Redo", "redo:", "Z");
    EXPECT_EQ(s.unicodeValuesForMenuItem(z), (VXUnicodeValues{'z', kCommand | kShift}));
    ns::MenuItem zl("Undo", "undo:", "z");
    EXPECT_EQ(s.unicodeValuesForMenuItem(zl), (VXUnicodeValues{'z', kCommand}));
    ns::MenuItem plain("Compare", "compare:", ";");
    // Items start with Command in their mask, so a shortcut without modifiers has to clear it.
    plain.setKeyEquivalentModifierMask(0);
    EXPECT_EQ(s.unicodeValuesForMenuItem(plain), (VXUnicodeValues{';', 0}));
    ns::MenuItem none("Nothing", "nothing:", "");
    EXPECT_EQ(s.unicodeValuesForMenuItem(none), (VXUnicodeValues{0, kCommand | kShift}));
}

TEST(UnicodeGerman, GermanKeysInTheUSPlaces) {
    // The remapping depends on the modifiers: with Command, comma and full stop stand for the
    // brackets, while the minus and 0xFC keep their own character. Without Command it is the other
    // way round for comma, minus and 0xFC.
    struct Case { uint16_t code; uint64_t flags; uint16_t expected; } cases[] = {
        {0xFC, 0, '['}, {0xFC, kShift, '['}, {'+', 0, ']'}, {'+', kShift, ']'}, {'*', kShift, ']'},
        {',', kCommand, '['}, {'.', kCommand, ']'}, {0xF6, 0, ';'}, {'#', 0, '\\'}, {'-', 0, '/'},
        {'-', kCommand, '-'}, {',', 0, ','}, {0xFC, kCommand, 0xFC}, {'#', kShift, '#'}, {'a', 0, 'a'},
    };
    for (const auto& c : cases) {
        auto v = VXUnicodeService::localizedUnicodeValues(VXMakeUnicodeValues(c.code, c.flags), "de");
        EXPECT_EQ(v.unicode, c.expected) << c.code << " " << c.flags;
        // Only the character moves; the flags pass through unchanged, and under "en" the character
        // does too.
        EXPECT_EQ(v.modifierFlags, c.flags);
        EXPECT_EQ(VXUnicodeService::localizedUnicodeValues(VXMakeUnicodeValues(c.code, c.flags), "en").unicode, c.code);
    }
}

TEST_F(UnicodeFixture, GermanLocaleRemapsEvents) {
    // Replaces the English locale from SetUp, before the service is created.
    setenv("LANG", "de_DE.UTF-8", 1);
    VXUnicodeService s;
    EXPECT_EQ(s.unicodeValuesForEvent(key("ü", kKeyLeftBracket, 0)), (VXUnicodeValues{'[', 0}));
    EXPECT_EQ(s.unicodeValuesForEvent(key("+", kKeyRightBracket, 0)), (VXUnicodeValues{']', 0}));
    // The Command exception for the minus must also hold on the full path from an event, not just
    // in the static function.
    EXPECT_EQ(s.unicodeValuesForEvent(key("-", 61, kCommand)), (VXUnicodeValues{'-', kCommand}));
}
