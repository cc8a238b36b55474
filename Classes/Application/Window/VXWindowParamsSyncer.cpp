/*
 * Puts a window back at its stored rectangle as soon as the syncer is made and, for a VXWindow,
 * stores that rectangle again on closing and at the application's end. The rectangle travels
 * through the user defaults as a string. Activations reach VXWindow::saveInfo only after a
 * document has reported that it loaded, which sets observesKey_. Any other kind of widget is
 * restored but never recorded.
 */
#include "Classes/Application/Window/VXWindowParamsSyncer.h"

#include <QEvent>

#include "Classes/Application/Window/VXWindow.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/AppKit/ApplicationNotifications.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/UserDefaults.h"

VXWindowParamsSyncer::VXWindowParamsSyncer(QWidget* window) : QObject(window), window_(window) {
    if (qobject_cast<VXWindow*>(window)) {
        recordsFrame_ = true;
        documentDidLoad_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXDocumentDidLoad, nullptr, [this](const ns::Notification& n) { documentDidLoad(n); });
        // Quitting closes no window here (the documents keep theirs to the end): the frame the
        // window has when the application ends is the one it closes with.
        applicationWillTerminate_ = ns::NotificationCenter::defaultCenter().addObserver(
            ns::NSApplicationWillTerminateNotification, nullptr, [this](const ns::Notification&) { windowWillClose(); });
        window->installEventFilter(this);
    }
    restoreWindowState();
}

VXWindowParamsSyncer::~VXWindowParamsSyncer() {
    documentDidLoad_.remove();
    applicationWillTerminate_.remove();
    if (window_) window_->removeEventFilter(this);
}

void VXWindowParamsSyncer::restoreWindowState() {
    if (!window_) return;
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    auto* vxWindow = qobject_cast<VXWindow*>(window_.data());
    auto locateDefault = [&] {
        if (vxWindow) {
            vxWindow->locateDefault();
        } else {
            const QSize m = window_->minimumSize();
            // Fractions are cut off: a minimum height of 533 gives 639, not 639.6. The position is
            // left alone.
            window_->resize(int(m.width() * 1.2), int(m.height() * 1.2));
        }
    };
    // The flag reads false until the first launch has been through here and set it. That launch
    // takes the default place without looking for a stored frame.
    if (!defaults.boolForKey(kVXFirstLaunchKey)) {
        locateDefault();
        defaults.setBool(kVXFirstLaunchKey, true);
        defaults.synchronize();
        return;
    }
    const auto stored = defaults.objectForKey(kVXWindowSizeBeforeCloseKey);
    if (stored && stored->asString()) {
        const ns::Rect r = ns::rectFromString(*stored->asString());
        const QRect frame(int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height));
        if (vxWindow)
            vxWindow->restoreFrame(frame);
        else
            window_->setGeometry(frame);
        window_->update();
    } else {
        locateDefault();
    }
}

void VXWindowParamsSyncer::documentDidLoad(const ns::Notification& notification) {
    // Documents post it with themselves as object.
    if (!notification.object) return;
    // One loaded document is enough, so the observation ends here and the window's activations
    // count from now on.
    documentDidLoad_.remove();
    observesKey_ = true;
}

void VXWindowParamsSyncer::windowDidBecomeKey() {
    if (auto* w = qobject_cast<VXWindow*>(window_.data())) w->saveInfo();
}

void VXWindowParamsSyncer::windowWillClose() {
    ns::Rect frame;
    if (window_) {
        // geometry() leaves out the title bar and borders, matching what restoreFrame and
        // setGeometry take. The outer frame would move the window a little at every restart.
        const QRect g = window_->geometry();
        frame = ns::Rect(g.x(), g.y(), g.width(), g.height());
    }
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    defaults.setString(kVXWindowSizeBeforeCloseKey, ns::stringFromRect(frame));
    defaults.synchronize();
}

bool VXWindowParamsSyncer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && recordsFrame_) {
        if (event->type() == QEvent::Close) windowWillClose();
        if (event->type() == QEvent::WindowActivate && observesKey_) windowDidBecomeKey();
    }
    return false;
}
