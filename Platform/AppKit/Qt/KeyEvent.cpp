/*
 * Turns a Qt key event into the application's own Event with modifier bits, key code and two
 * strings. A key is first looked up in a fixed table of special characters; failing that, its Qt
 * code is read as a Unicode character, and as a last resort the event's text is used. The same
 * table decides whether the Function bit is set, so a new entry affects both the strings and the
 * flags.
 */
#include "Platform/AppKit/Qt/KeyEvent.h"

#include <QKeyEvent>
#include <QString>

namespace ns {
namespace {

constexpr uint64_t kShift = 0x20000, kControl = 0x40000, kOption = 0x80000, kCommand = 0x100000;
constexpr uint64_t kNumericPad = 0x200000, kFunction = 0x800000;

// The characters the platform gives keys that type nothing printable.
char16_t specialCharacter(int key) {
    // Function keys run in sequence, so F1 gives 0xF704 and F5 gives 0xF708. Zero means the key
    // has no special character, which callers test for.
    switch (key) {
        case Qt::Key_Return: return 13;
        case Qt::Key_Enter: return 3;
        case Qt::Key_Escape: return 27;
        case Qt::Key_Tab: return 9;
        case Qt::Key_Backtab: return 25;
        case Qt::Key_Backspace: return 127;
        case Qt::Key_Up: return 0xF700;
        case Qt::Key_Down: return 0xF701;
        case Qt::Key_Left: return 0xF702;
        case Qt::Key_Right: return 0xF703;
        case Qt::Key_Delete: return 0xF728;
        case Qt::Key_Home: return 0xF729;
        case Qt::Key_End: return 0xF72B;
        case Qt::Key_PageUp: return 0xF72C;
        case Qt::Key_PageDown: return 0xF72D;
        case Qt::Key_Help: return 0xF746;
        default:
            if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return char16_t(0xF704 + (key - Qt::Key_F1));
            return 0;
    }
}

bool isFunctionKey(int key) {
    // Control characters such as 27 for Escape or 127 for Backspace lie below 0xF700 and so do not
    // count, whereas Delete, at 0xF728, does.
    return specialCharacter(key) >= 0xF700 || key == Qt::Key_Help;
}

}  // namespace

uint64_t modifierFlagsFromQt(Qt::KeyboardModifiers m, int key) {
    uint64_t flags = 0;
    if (m & Qt::ShiftModifier) flags |= kShift;
    if (m & Qt::ControlModifier) flags |= kCommand;
    if (m & Qt::AltModifier) flags |= kOption;
    if (m & Qt::MetaModifier) flags |= kControl;
    if (m & Qt::KeypadModifier) flags |= kNumericPad;
    // Arrows and the other function keys carry the Function bit by themselves.
    if (isFunctionKey(key)) flags |= kFunction;
    return flags;
}

Event eventFromKeyEvent(const QKeyEvent& e) {
    Event out;
    out.type = e.type() == QEvent::KeyRelease ? Event::Type::KeyUp : Event::Type::KeyDown;
    out.keyCode = uint16_t(e.nativeScanCode());
    out.modifierFlags = modifierFlagsFromQt(e.modifiers(), e.key());
    const int key = e.key();
    QString ignoring;
    if (char16_t special = specialCharacter(key)) {
        ignoring = QString(QChar(special));
    } else if (key > 0 && key < 0x01000000) {
        // Qt names a letter key by its capital; only Shift keeps it so.
        const char32_t code = char32_t(key);
        // The code is a full code point, so a character beyond 16 bits becomes a surrogate pair
        // here.
        const QString s = QString::fromUcs4(&code, 1);
        ignoring = (e.modifiers() & Qt::ShiftModifier) ? s.toUpper() : s.toLower();
    } else {
        ignoring = e.text();
    }
    const QString text = e.text();
    // Ctrl+C typically carries the control character 3 as its text; that is below 0x20, so
    // characters falls back to "c".
    const bool printable = !text.isEmpty() && text.front().unicode() >= 0x20 && text.front().unicode() != 0x7F;
    out.charactersIgnoringModifiers = ignoring.toStdString();
    out.characters = (printable ? text : ignoring).toStdString();
    return out;
}

}  // namespace ns
