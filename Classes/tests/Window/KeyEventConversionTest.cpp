/*
 * Checks how Qt key events become a character and modifier flags. Each table row is made into a
 * QKeyEvent, turned into an ns::Event and read by VXUnicodeService.
 */
#include <QKeyEvent>

#include <gtest/gtest.h>

#include "Classes/Service/Services/VXUnicodeService.h"
#include "Platform/AppKit/Qt/KeyEvent.h"

namespace {
// Single bits, 17 to 20 and 23, so they combine with |.
constexpr uint64_t kShift = 0x20000, kControl = 0x40000, kOption = 0x80000, kCommand = 0x100000;
constexpr uint64_t kFunction = 0x800000;

VXUnicodeValues convert(int key, Qt::KeyboardModifiers m, const QString& text, quint32 scanCode) {
    // Only the scan code is native data here; virtual key and native modifiers are 0.
    QKeyEvent e(QEvent::KeyPress, key, m, scanCode, 0, 0, text);
    return VXUnicodeService().unicodeValuesForEvent(ns::eventFromKeyEvent(e));
}
}  // namespace

TEST(KeyEventConversion, QtModifiersAndKeys) {
    // Qt's Control stands for Command, and its Meta for Control.
    EXPECT_EQ(ns::modifierFlagsFromQt(Qt::ControlModifier, Qt::Key_D), kCommand);
    EXPECT_EQ(ns::modifierFlagsFromQt(Qt::AltModifier, Qt::Key_D), kOption);
    EXPECT_EQ(ns::modifierFlagsFromQt(Qt::MetaModifier, Qt::Key_D), kControl);
    EXPECT_EQ(ns::modifierFlagsFromQt(Qt::NoModifier, Qt::Key_Left), kFunction);

    setenv("LANG", "en_US.UTF-8", 1);
    // Control characters become letters again (4 gives 'd'), and Shift+B gives 'b', yet Shift+'{'
    // keeps '{'. Arrows lose the keypad modifier and gain kFunction. The Cyrillic letter has to be
    // resolved by scan code 38.
    struct Case { int key; Qt::KeyboardModifiers m; QString text; quint32 scan; VXUnicodeValues expected; } cases[] = {
        {Qt::Key_D, Qt::ControlModifier, QString(QChar(4)), 40, {'d', kCommand}},
        {Qt::Key_B, Qt::ShiftModifier, "B", 56, {'b', kShift}},
        {Qt::Key_BracketLeft, Qt::NoModifier, "[", 34, {'[', 0}},
        {Qt::Key_BraceLeft, Qt::ShiftModifier, "{", 34, {'{', kShift}},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(26)), 52, {'z', kCommand | kShift}},
        {Qt::Key_Left, Qt::KeypadModifier, "", 113, {28, kFunction}},
        {Qt::Key_Up, Qt::ShiftModifier | Qt::KeypadModifier, "", 111, {30, kFunction | kShift}},
        {Qt::Key_Return, Qt::NoModifier, "\r", 36, {13, 0}},
        {Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)), 9, {27, 0}},
        {Qt::Key_Backspace, Qt::ControlModifier, QString(QChar(8)), 22, {127, kCommand}},
        {0x0444, Qt::NoModifier, QString::fromUtf8("ф"), 38, {'a', 0}},  // Cyrillic ef on the A key
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert(c.key, c.m, c.text, c.scan), c.expected) << c.key;
    }
}
