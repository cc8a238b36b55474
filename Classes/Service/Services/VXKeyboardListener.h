#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <QObject>
#include <QPointer>

// Posted on the main thread with the listener as object whenever the Option (Alt) key goes down
// or up; "VXOptionKeyDidChangeStateKey" holds the new state.
inline constexpr const char* VXOptionKeyDidChangeStateNotification = "VXOptionKeyDidChangeStateNotification";
inline constexpr const char* VXOptionKeyDidChangeStateKey = "VXOptionKeyDidChangeStateKey";

class QKeyEvent;

// Follows the Option key for the whole application through an application event filter that
// passes every event on, on the main thread. Left and right Alt are told apart by the window
// system's key symbol; the application becoming active reads the keyboard's modifiers afresh.
class VXKeyboardListener : public QObject {
public:
    enum class OptionKey { None, Left, Right };
    // The X key symbols of the two Alt keys.
    static constexpr quint32 kAltLeftKeySym = 0xffe9;
    static constexpr quint32 kAltRightKeySym = 0xffea;

    static VXKeyboardListener& sharedInstance();
    static OptionKey optionKeyOfEvent(const QKeyEvent& event);

    bool isOptionKeyPressed() const { return optionKeyPressed_; }
    // Announces only a change.
    void setOptionKeyPressed(bool pressed);

    // The platform's key codes of the left and right option keys and its option flag.
    static constexpr uint16_t kLeftOptionKeyCode = 58;
    static constexpr uint16_t kRightOptionKeyCode = 61;
    static constexpr uint64_t kOptionFlag = 0x80000;
    // A change of the modifier keys (the Photos extension's way of following option): only the
    // option keys' own changes count, and option is held only when it is the one modifier down.
    void flagsChanged(uint16_t keyCode, uint64_t modifierFlags);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VXKeyboardListener() = default;
    void installOnApplication();

    QPointer<QCoreApplication> installedOn_;
    bool optionKeyPressed_ = false;
};
