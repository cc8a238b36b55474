#include "Classes/Service/Services/VXKeyboardListener.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>

#include "Platform/VXClasses/NSNotificationCenter+VXMainThread.h"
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
    VXMainThread::mainThredPostNotificationName(VXOptionKeyDidChangeStateNotification, vxIdentity(this),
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

bool VXKeyboardListener::eventFilter(QObject*, QEvent* event) {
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
