#include "Classes/Service/Services/VXKeyboardListener.h"

#include <QCoreApplication>
#include <QEvent>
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

bool VXKeyboardListener::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            // The key itself, not the modifier bits: X11 reports those from before the key.
            if (key->key() == Qt::Key_Alt && !key->isAutoRepeat())
                setOptionKeyPressed(event->type() == QEvent::KeyPress);
            break;
        }
        // A release while another application is in front never arrives here.
        case QEvent::ApplicationDeactivate: setOptionKeyPressed(false); break;
        default: break;
    }
    return false;
}
