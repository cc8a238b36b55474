#include "Classes/Service/Services/VXKeyboardListener.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>

#include "Classes/Common/VXBuildVariant.h"
#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/Qt/KeyEvent.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXClasses/VXObject.h"

VXKeyboardListener& VXKeyboardListener::sharedInstance() {
    // Never destroyed: observers may outlive the application object.
    static VXKeyboardListener* listener = new VXKeyboardListener;
    listener->installOnApplication();
    return *listener;
}

void VXKeyboardListener::installOnApplication() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || installedOn_ == app) return;
    app->installEventFilter(this);
    installedOn_ = app;
}

void VXKeyboardListener::setOptionKeyPressed(bool pressed) {
    if (pressed == optionKeyPressed_) return;
    optionKeyPressed_ = pressed;
    ns::MainQueue::postNotification(VXOptionKeyDidChangeStateNotification, vxIdentity(this),
                                                {{VXOptionKeyDidChangeStateKey, pressed}});
}

VXKeyboardListener::OptionKey VXKeyboardListener::optionKeyOfEvent(const QKeyEvent& event) {
    switch (event.nativeVirtualKey()) {
        case kAltLeftKeySym: return OptionKey::Left;
        case kAltRightKeySym: return OptionKey::Right;
        default: break;
    }
    // Events without the window system's key symbol (made by the application itself) name the
    // key only; Qt does not tell the sides apart there.
    if (event.nativeVirtualKey() == 0 && event.key() == Qt::Key_Alt) return OptionKey::Left;
    return OptionKey::None;
}

void VXKeyboardListener::flagsChanged(uint16_t keyCode, uint64_t modifierFlags) {
    if (keyCode != kLeftOptionKeyCode && keyCode != kRightOptionKeyCode) return;
    setOptionKeyPressed((modifierFlags & 0xFFFF0000) == kOptionFlag);
}

bool VXKeyboardListener::eventFilter(QObject*, QEvent* event) {
#if VX_PHOTO_EXTENSION
    // The extension reads the option state from the modifier changes of the option keys alone,
    // so option with any other modifier counts as released. It only observes.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        const OptionKey side = key->isAutoRepeat() ? OptionKey::None : optionKeyOfEvent(*key);
        if (side != OptionKey::None) {
            // X11 reports the modifiers from before the key: the key's own change is added.
            uint64_t flags = ns::eventFromKeyEvent(*key).modifierFlags & ~kOptionFlag;
            if (event->type() == QEvent::KeyPress) flags |= kOptionFlag;
            flagsChanged(side == OptionKey::Left ? kLeftOptionKeyCode : kRightOptionKeyCode, flags);
        }
    }
    return false;
#endif
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            // The key itself, not the modifier bits: X11 reports those from before the key. Either
            // side going down means held; either side going up means released, even while the
            // other is still down.
            if (!key->isAutoRepeat() && optionKeyOfEvent(*key) != OptionKey::None)
                setOptionKeyPressed(event->type() == QEvent::KeyPress);
            break;
        }
        // A release while another application is in front never arrives here.
        case QEvent::ApplicationDeactivate: setOptionKeyPressed(false); break;
        // Coming back, the keyboard's state as it is now.
        case QEvent::ApplicationActivate:
            setOptionKeyPressed(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
            break;
        default: break;
    }
    return false;
}
