#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Service/Services/VXKeyboardListener.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXObject.h"

namespace {

// A key event as the window system gives it: with the X key symbol of the key.
void sendKey(QWidget& target, bool down, int key, quint32 keySym) {
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, 0, keySym, 0);
    QApplication::sendEvent(&target, &e);
}
constexpr quint32 kLeft = VXKeyboardListener::kAltLeftKeySym, kRight = VXKeyboardListener::kAltRightKeySym;

}  // namespace

TEST(KeyboardListener, LeftAndRightAltAreToldApartAndEitherReleaseLetsGo) {
    QWidget target;
    auto& listener = VXKeyboardListener::sharedInstance();
    listener.setOptionKeyPressed(false);
    std::vector<bool> states;
    bool onMainThread = true;
    const auto mainThread = std::this_thread::get_id();
    ns::Observation heard = ns::NotificationCenter::defaultCenter().addObserver(
        VXOptionKeyDidChangeStateNotification, vxIdentity(&listener), [&](const ns::Notification& n) {
            onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
            states.push_back(ns::find(n.userInfo, VXOptionKeyDidChangeStateKey)->boolValue());
        });

    sendKey(target, true, Qt::Key_Alt, kLeft);
    sendKey(target, false, Qt::Key_Alt, kLeft);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));

    // Right while left is held posts nothing; releasing either lets go; the other's release then
    // changes nothing.
    states.clear();
    sendKey(target, true, Qt::Key_Alt, kLeft);
    sendKey(target, true, Qt::Key_Alt, kRight);
    sendKey(target, false, Qt::Key_Alt, kRight);
    sendKey(target, false, Qt::Key_Alt, kLeft);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));

    // Right Alt alone counts, whatever key Qt names for it; other keys never do.
    states.clear();
    sendKey(target, true, Qt::Key_AltGr, kRight);
    sendKey(target, false, Qt::Key_AltGr, kRight);
    sendKey(target, true, Qt::Key_Alt, 0xffe1);  // a key symbol that is no Alt
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_TRUE(onMainThread);
    EXPECT_FALSE(listener.isOptionKeyPressed());
}
